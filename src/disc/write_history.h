// Undo and redo of the confirmed writes on the drive on show, through the
// PC's journal of them. Reads DiscState's drive; writes the sector the step
// names (never the SectorBuffer) and the journal.
#pragma once
#include <cstdint>

// The step an undo or a redo would make: the sector by the route it was
// written by, and its name for the confirmation ("logical sector 0021").
struct WriteStep {
    bool undo = true;
    bool logical = true;
    uint32_t logical_sector = 0;
    uint16_t side = 0, track = 0, sector = 0;
    char where[64] = {};
};

// Finds the next undo (or redo) on the drive on show: 1 with `step` filled,
// or 0 with the reason in `message` (a sentence to show as it is).
int16_t find_write_step(bool undo, WriteStep& step, char (&message)[80]);
// Makes the step find_write_step found: 1 when the sector was written, or 0
// with the reason in `message` (a sector changed since is refused, named).
int16_t make_write_step(const WriteStep& step, char (&message)[80]);
// Forgets the step found last (start-up and tests).
void reset_write_history();
