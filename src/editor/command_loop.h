// One editor pass over the sector in the SectorBuffer: the cursor, edits in
// both panes and the dispatch of every EditorCommand. Owns only the pass's own
// state; changes DiscState position fields and the SectorBuffer, nothing else.
#pragma once
#include <cstdint>

// Shows the sector and runs commands until the pass ends: 1 after "finish
// edit", 0 when a command moved on (the caller reads the new sector).
int16_t edit_sector();
// Forgets that row 21 holds the FAT copies' notice (start-up and tests).
void reset_command_loop();
