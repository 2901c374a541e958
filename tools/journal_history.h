// What a journal says about an image's writes: which are in force and which
// are undone, the steps of an undo or a redo, and the texts that describe a
// record. Reads only records it is given; no file work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/journal_record.h"

// One sector to put back: record `number` (1-based) undone or redone. A
// write whose old contents could not be read cannot be undone: its step is
// `skipped`, noted and passed over, so that it never blocks earlier writes.
struct HistoryStep {
    size_t number = 0;
    bool undo = true;
    bool skipped = false;
};

// Where each record's write stands: in force, put back by an undo (and no
// redo since), or never made (its outcome failed). A write with no outcome
// (the editor stopped before it) counts as in force; an undo or redo with
// none changes nothing. Undo and redo records themselves are `other`.
enum class WriteState { in_force, undone, not_made, other };
std::vector<WriteState> write_states(const std::vector<pc::JournalRecord>& records);

// The steps of `undo [N]` (newest first) and `redo [N]` (oldest first); `first`
// 0 for the last write that can be undone (with the skipped ones after it) or
// the last undone one. Writes that were not made take no step. Empty with
// `error` set when there is nothing to do or record `first` is not a write.
std::vector<HistoryStep> undo_steps(const std::vector<pc::JournalRecord>& records, size_t first,
                                    std::string& error);
std::vector<HistoryStep> redo_steps(const std::vector<pc::JournalRecord>& records, size_t first,
                                    std::string& error);

// "logical sector 0021", "side 1 track 004F sector 12", or "side 0 track 0002
// sector ID C1" for a sector found by its ID (hexadecimal, as the editor shows
// them), with "partition N" before it when mapped with @N.
std::string where_text(const pc::JournalRecord& record);

// One line of `list`: number, local time, kind, where, and the first bytes
// that differ between the old and the new contents.
std::string list_line(const pc::JournalRecord& record, size_t number, WriteState state);

// The step an undo (the newest write in force whose old contents were read)
// or a redo (the write most recently undone and still undone) makes among the
// writes of one drive: the image's partition and container as mapped. Number
// 0 when there is none.
HistoryStep last_step_of_drive(const std::vector<pc::JournalRecord>& records, int partition,
                               const std::string& container, bool undo);
