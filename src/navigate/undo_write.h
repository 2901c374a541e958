// Undo and redo of the last confirmed write on the drive on show, each after
// a Y confirmation that names the sector. Writes DiscState side, track and
// sector (to the sector put back), never the SectorBuffer.
#pragma once
#include <cstdint>

// Undoes (or redoes) the last write: 1 when a sector was written and the
// position moved to it (the caller reads it again), 0 when nothing was
// written (the reason shown on the message rows, or the answer was not Y).
int16_t undo_last_write();
int16_t redo_undone_write();
