// In-process undo and redo: the drive's journal read back, the step chosen
// by the journal history, checked against the sector and journaled before
// the sector is written.
#include "pc/journal_steps.h"

#include <ctime>
#include <vector>

#include "journal_history.h"
#include "media/drive.h"
#include "media/journal_file.h"
#include "media/write_journal.h"
#include "pc/pc.h"

namespace pc {

namespace {

// The journal of drive `letter`'s image; empty with `error` set when the
// drive has none.
std::string drive_journal(Drive* drive, std::string& error) {
    // The null test must come first, since origin() is called through the pointer. Callers take a
    // non-empty result as proof that the drive exists and is writable, and dereference it without
    // a test of their own.
    if (drive == nullptr || drive->origin().path.empty()) {
        error = "this drive has no journal";
        return {};
    }
    if (drive->read_only()) {
        error = "this drive is read-only";
        return {};
    }
    std::string directory = journal_directory();
    if (directory.empty()) {
        error = "the journal is turned off";
        return {};
    }
    return journal_path(directory, drive->origin().path);
}

// The sector of a record, read or written by the route it was written by.
uint8_t sector_transfer(Drive& drive, const JournalRecord& r, bool writing, uint8_t* bytes) {
    if (r.route.by_id) {
        SectorAddress at{static_cast<uint8_t>(r.route.side), static_cast<uint8_t>(r.route.track),
                         static_cast<uint8_t>(r.route.sector), r.route.size_code};
        return drive.transfer_sector(writing, at, bytes);
    }
    // The length comes from new_bytes in both directions, so `bytes` must hold at least that many
    // even when reading.
    size_t size = r.new_bytes.size();
    return writing ? drive.write(r.offset, bytes, size) : drive.read(r.offset, bytes, size);
}

}  // namespace

bool next_journal_step(int letter, bool undo, JournalStep& step, std::string& error) {
    Drive* drive = drive_at(letter);
    std::string journal = drive_journal(drive, error);
    if (journal.empty()) return false;
    JournalScan scan;
    if (!read_journal(journal, scan, error)) return false;
    // The partition and container narrow the search to this drive's own writes, as one image's
    // journal can hold records of several drives.
    const DriveOrigin origin = drive->origin();
    HistoryStep found = last_step_of_drive(scan.records, origin.partition, origin.container, undo);
    if (found.number == 0) {
        error = undo ? "there is no write to undo on this drive"
                     : "there is no undone write to redo on this drive";
        return false;
    }
    // Numbers start at 1 and 0 means no step was found, so step 3 is records[2].
    step.number = found.number;
    step.undo = undo;
    step.record = scan.records[found.number - 1];
    step.where = where_text(step.record);
    return true;
}

bool make_journal_step(int letter, const JournalStep& step, std::string& error) {
    Drive* drive = drive_at(letter);
    std::string journal = drive_journal(drive, error);
    if (journal.empty()) return false;
    const JournalRecord& w = step.record;
    const std::string& where = step.where;
    // Only an undo puts old_bytes back; a redo restores new_bytes and passes this test.
    if (step.undo && !w.old_readable) {
        error = where + " cannot be undone: its old contents could not be read";
        return false;
    }
    std::vector<uint8_t> now(w.new_bytes.size(), 0);
    if (sector_transfer(*drive, w, false, now.data()) != status_ok) {
        error = "cannot read " + where;
        return false;
    }
    // If a write changed 00 to FF, its undo expects FF and restores 00, and its redo expects 00
    // and restores FF. A sector already holding the restored bytes is accepted too and goes
    // through the same journaling and write; one holding 7F is refused.
    const std::vector<uint8_t>& expected = step.undo ? w.new_bytes : w.old_bytes;
    const std::vector<uint8_t>& restored = step.undo ? w.old_bytes : w.new_bytes;
    if (now != expected && now != restored) {
        error = where + " was changed since - nothing written";
        return false;
    }
    // Copying the write's record keeps its route and offset, so the step reaches the same sector
    // the same way.
    JournalRecord r = w;
    r.kind = step.undo ? JournalKind::undo : JournalKind::redo;
    r.target = static_cast<uint32_t>(step.number);
    r.time = static_cast<int64_t>(std::time(nullptr));
    r.drive_letter = static_cast<char>('A' + letter);
    r.old_readable = true;
    r.old_crc_error = false;
    // The old contents are the bytes just read, not those in the write's record, hence the
    // readable flag set above.
    r.old_bytes = now;
    r.new_bytes = restored;
    r.token = new_record_token();
    if (!append_journal_record(journal, r, error)) {
        error = "journal cannot be written - sector not written";
        return false;
    }
    // Passing `r` rather than `w` matters: its new_bytes are the restored contents. The outcome is
    // then appended under the same token, for a failed write as well.
    const uint8_t status = sector_transfer(*drive, r, true, r.new_bytes.data());
    std::string outcome_error;
    append_outcome_record(journal, r.token, status, outcome_error);
    if (status != status_ok) {
        error = "cannot write " + where;
        return false;
    }
    return true;
}

}  // namespace pc
