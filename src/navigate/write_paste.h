// Writing the edited sector back and pasting it onto another sector, each
// after a Y confirmation that names the target. Reads the SectorBuffer and
// DiscState; leaves the position and the SectorBuffer as they were.
#pragma once
#include <cstdint>

// Shows the question on the prompt row and waits for a key typed after it
// (keys typed ahead and pasted text answer nothing): 1 for Y or y, else 0.
int16_t confirm_with_y(const char* question);
// 1 when the user pressed Y or y at "Press Y to write sector ...", else 0.
int16_t confirm_write();
// Asks side (two-sided discs only), track and sector, confirms and writes the
// SectorBuffer there. 0 when nothing was written or the write succeeded, -1
// when it failed (the status is in DiscState).
int16_t paste_sector();
