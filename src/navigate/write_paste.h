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
// What becomes of a write once the sector has been looked at on the disc.
enum class WriteCheck { write, cancel, reload };
// Before the SectorBuffer is written: when another program has changed its
// sector on the disc since it was read, nothing is written unless the user
// answers Y to "Sector changed on disc since it was read - press Y to
// overwrite the other change, or reload with R:" (on the prompt and
// message rows); R asks for the sector to be read again.
WriteCheck check_foreign_change();
// Checks the sector on show as above, then asks side (two-sided discs only),
// track and sector, confirms and writes the SectorBuffer there. 0 when
// nothing was written or the write succeeded, 1 when the user asked for the
// sector on show to be read again, -1 when the write failed (the status is
// in DiscState).
int16_t paste_sector();
