// The state of an image's writes replayed from its journal records.
#include "journal_history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "media/drive.h"

namespace {

using pc::JournalKind;
using pc::JournalRecord;

// Caps how many bytes of each side a list line shows, counted from the first differing byte.
constexpr size_t bytes_shown = 4;

// Record numbers are 1-based, so 0 and anything past the end give false before the vector is
// indexed. Callers rely on that to test a record's target, and may use target - 1 as an index once
// it returns true.
bool is_write(const std::vector<JournalRecord>& records, size_t number) {
    return number >= 1 && number <= records.size() &&
           records[number - 1].kind == JournalKind::write;
}

// A `first` of 0 means no record was named and passes even with an empty journal. The error text
// is set only when false is returned.
bool first_is_a_write(const std::vector<JournalRecord>& records, size_t first, std::string& error) {
    if (first == 0 || is_write(records, first)) return true;
    error = first > records.size() ? "the journal has no record " + std::to_string(first)
                                   : "record " + std::to_string(first) + " is not a write";
    return false;
}

// Nothing is bounds-checked here: from + count must not pass the end of `bytes`. A cell holds at
// most a space, two digits and the terminator, which is exactly four characters.
std::string hex_bytes(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = from; i < from + count; ++i) {
        std::snprintf(cell, sizeof cell, "%s%02X", i == from ? "" : " ", bytes[i]);
        text += cell;
    }
    return text;
}

struct StatusName {
    uint8_t status;
    const char* name;
};
constexpr StatusName status_names[] = {
    {pc::status_write_protected, "write-protected"},
    {pc::status_sector_not_found, "sector not found"},
    {pc::status_crc_error, "CRC error"},
    {pc::status_controller_failure, "controller failure"},
    {pc::status_time_out, "timed out"},
    {pc::status_write_fault, "write fault"},
};

std::string status_text(uint8_t status) {
    for (const StatusName& s : status_names)
        if (s.status == status) return s.name;
    // A status outside the table is still shown, as its number.
    char text[16];
    std::snprintf(text, sizeof text, "status %02Xh", status);
    return text;
}

// Old 00 11 22 33 44 against new 00 AA 22 33 44 gives first = 1 and differing = 1, hence "at 001:
// 11 22 33 44 -> AA 22 33 44 (1 byte differs)". The bytes shown are consecutive, equal ones
// included, while the count covers the whole compared length.
std::string bytes_changed_text(const JournalRecord& r) {
    size_t first = r.new_bytes.size(), differing = 0;
    for (size_t i = 0; i < r.new_bytes.size() && i < r.old_bytes.size(); ++i) {
        if (r.old_bytes[i] == r.new_bytes[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return "no byte changed";
    // Fewer bytes are shown near the end: a first difference at offset 510 of 512 new bytes leaves
    // two.
    size_t count = std::min(bytes_shown, r.new_bytes.size() - first);
    char at[16];
    std::snprintf(at, sizeof at, "at %03zX: ", first);
    return at + hex_bytes(r.old_bytes, first, count) + " -> " +
           hex_bytes(r.new_bytes, first, count) + " (" + std::to_string(differing) +
           (differing == 1 ? " byte differs)" : " bytes differ)");
}

// The order of the tests matters: a failed write changed nothing, so its bytes are not compared,
// and unreadable old contents give nothing to compare with. Old bytes read with a CRC error are
// still compared, but the line says so.
std::string change_text(const JournalRecord& r) {
    if (r.outcome == pc::WriteOutcome::failed) return "not written: " + status_text(r.status);
    if (!r.old_readable) return "old contents unreadable";
    std::string text = bytes_changed_text(r);
    return r.old_crc_error ? text + ", old read with a CRC error" : text;
}

// The replayed state matters only for writes; an undo or redo is described by its own target and
// outcome. An undone write reads "write (undone)" even when its outcome was unconfirmed.
std::string kind_text(const JournalRecord& r, WriteState state) {
    const char* unsure = r.outcome == pc::WriteOutcome::unconfirmed ? " (unsure)" : "";
    switch (r.kind) {
        case JournalKind::undo:
            return "undo of " + std::to_string(r.target) + unsure;
        case JournalKind::redo:
            return "redo of " + std::to_string(r.target) + unsure;
        default:
            break;
    }
    if (state == WriteState::not_made) return "not written";
    if (state == WriteState::undone) return "write (undone)";
    return std::string("write") + unsure;
}

}  // namespace

// An editor's write that may have landed counts as made, so that it can be
// undone; an undo or redo only once it is known to have landed: doing it
// again is harmless whether or not it did.
std::vector<WriteState> write_states(const std::vector<JournalRecord>& records) {
    // Records are replayed in journal order, so the latest confirmed undo or redo of a write
    // decides. Write 1, undo of 1, redo of 1 ends as in_force, other, other. A failed write stays
    // not_made even if a later record names it.
    std::vector<WriteState> states(records.size(), WriteState::other);
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        if (r.kind == JournalKind::write) {
            bool made = r.outcome != pc::WriteOutcome::failed;
            states[i] = made ? WriteState::in_force : WriteState::not_made;
        } else if (r.outcome == pc::WriteOutcome::made && is_write(records, r.target) &&
                   states[r.target - 1] != WriteState::not_made) {
            states[r.target - 1] =
                r.kind == JournalKind::redo ? WriteState::in_force : WriteState::undone;
        }
    }
    return states;
}

std::vector<HistoryStep> undo_steps(const std::vector<JournalRecord>& records, size_t first,
                                    std::string& error) {
    if (!first_is_a_write(records, first, error)) return {};
    std::vector<WriteState> states = write_states(records);
    std::vector<HistoryStep> steps;
    // Newest first, because each record keeps the old bytes of its own moment. If write 1 turned A
    // into B and write 2 turned B into C in one sector, undoing 2 and then 1 gives A; the other
    // order would end at B. The n >= 1 test ends the unsigned loop when `first` is 0.
    for (size_t n = records.size(); n >= 1 && n >= first; --n) {
        if (states[n - 1] != WriteState::in_force) continue;
        const bool skipped = !records[n - 1].old_readable;
        steps.push_back({n, true, skipped});
        // Skipped steps met on the way stay in the list. With writes 1 to 3 in force and 3
        // unreadable, the steps are 3 (skipped) and 2. If no write in force is readable, only
        // skipped steps come back, and without an error.
        if (first == 0 && !skipped) break;  // the last write that can be undone
    }
    if (steps.empty()) error = "there is no write to undo";
    return steps;
}

std::vector<HistoryStep> redo_steps(const std::vector<JournalRecord>& records, size_t first,
                                    std::string& error) {
    if (!first_is_a_write(records, first, error)) return {};
    std::vector<WriteState> states = write_states(records);
    std::vector<HistoryStep> steps;
    if (first == 0) {
        // The write most recently undone that is still undone.
        for (size_t n = records.size(); n >= 1 && steps.empty(); --n) {
            // The search runs over undo records, since the order of undoing decides, not the order
            // of writing. After writes 1 and 2, undo of 2 and undo of 1, it picks 1; once that is
            // redone, the older undo record yields 2.
            const JournalRecord& r = records[n - 1];
            if (r.kind == JournalKind::undo && r.outcome == pc::WriteOutcome::made &&
                is_write(records, r.target) && states[r.target - 1] == WriteState::undone)
                steps.push_back({r.target, false});
        }
    } else {
        // Oldest first, so that where writes share a sector the newest contents land last. Record
        // `first` must be a write but need not be undone itself.
        for (size_t n = first; n <= records.size(); ++n)
            if (states[n - 1] == WriteState::undone) steps.push_back({n, false});
    }
    if (steps.empty()) error = "there is no undone write to redo";
    return steps;
}

std::string where_text(const JournalRecord& r) {
    char text[64];
    if (r.route.logical)
        std::snprintf(text, sizeof text, "logical sector %04X", r.route.logical_sector);
    else if (r.route.by_id)
        std::snprintf(text, sizeof text, "side %X track %04X sector ID %02X", r.route.side,
                      r.route.track, r.route.sector);
    else
        std::snprintf(text, sizeof text, "side %X track %04X sector %02X", r.route.side,
                      r.route.track, r.route.sector);
    std::string where = text;
    if (r.partition > 0) where = "partition " + std::to_string(r.partition) + " " + where;
    return where;
}

std::string list_line(const JournalRecord& r, size_t number, WriteState state) {
    // The question mark stays if the time cannot be converted.
    char time_text[32] = "?";
    std::time_t t = static_cast<std::time_t>(r.time);
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(time_text, sizeof time_text, "%Y-%m-%d %H:%M:%S", &local);
    char head[64];
    std::snprintf(head, sizeof head, "%4zu  %s  ", number, time_text);
    std::string kind = kind_text(r, state);
    // Fourteen is the length of "write (undone)". Taking the larger size only pads: a longer text
    // pushes the columns along and is never cut.
    kind.resize(std::max<size_t>(kind.size(), 14), ' ');
    std::string where = where_text(r);
    where.resize(std::max<size_t>(where.size(), 30), ' ');
    return head + kind + "  " + where + "  " + change_text(r);
}

HistoryStep last_step_of_drive(const std::vector<JournalRecord>& records, int partition,
                               const std::string& container, bool undo) {
    const std::vector<WriteState> states = write_states(records);
    // Takes a 1-based number that must be in range; the redo branch calls it only after is_write
    // has accepted the target.
    auto on_drive = [&](size_t number) {
        const JournalRecord& w = records[number - 1];
        return w.partition == partition && w.container == container;
    };
    // One walk from the newest record serves both directions. Undo passes over unreadable writes
    // without reporting them, unlike undo_steps. Redo checks the drive of the target write, not
    // that of the undo record.
    for (size_t n = records.size(); n >= 1; --n) {
        const JournalRecord& r = records[n - 1];
        if (undo && states[n - 1] == WriteState::in_force && r.old_readable && on_drive(n))
            return {n, true};
        if (!undo && r.kind == JournalKind::undo && r.outcome == pc::WriteOutcome::made &&
            is_write(records, r.target) && states[r.target - 1] == WriteState::undone &&
            on_drive(r.target))
            return {r.target, false};
    }
    return {0, undo};
}
