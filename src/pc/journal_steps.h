// Undo and redo of a mapped drive's journaled writes from inside the running
// program, with the checks morvane-undo makes. Reads the drive's journal and
// the drive; writes the sector and the journal, nothing of the PC's state.
#pragma once
#include <cstddef>
#include <string>

#include "media/journal_record.h"

namespace pc {

// One undo or redo: the write it acts on (number 1-based in the journal),
// that write's record and the sector's name ("logical sector 0021").
struct JournalStep {
    size_t number = 0;
    bool undo = true;
    JournalRecord record;
    std::string where;
};

// The step an undo (the drive's newest write in force) or a redo (its write
// most recently undone) makes next on drive `letter`. False with `error`
// set when there is none or the journal cannot be read.
bool next_journal_step(int letter, bool undo, JournalStep& step, std::string& error);

// Makes `step`: refuses, naming the sector, when the sector holds neither
// what the step expects nor what it puts back; otherwise journals the undo
// or redo durably and then writes the sector. False with `error` set when
// nothing was written.
bool make_journal_step(int letter, const JournalStep& step, std::string& error);

}  // namespace pc
