// The state of an image's writes replayed from its journal records.
#include "journal_history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using pc::JournalKind;
using pc::JournalRecord;

constexpr size_t bytes_shown = 4;

bool is_write(const std::vector<JournalRecord>& records, size_t number) {
    return number >= 1 && number <= records.size() &&
           records[number - 1].kind == JournalKind::write;
}

bool first_is_a_write(const std::vector<JournalRecord>& records, size_t first, std::string& error) {
    if (first == 0 || is_write(records, first)) return true;
    error = first > records.size() ? "the journal has no record " + std::to_string(first)
                                   : "record " + std::to_string(first) + " is not a write";
    return false;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string text;
    char cell[4];
    for (size_t i = from; i < from + count; ++i) {
        std::snprintf(cell, sizeof cell, "%s%02X", i == from ? "" : " ", bytes[i]);
        text += cell;
    }
    return text;
}

std::string change_text(const JournalRecord& r) {
    if (!r.old_readable) return "old contents unreadable";
    size_t first = r.new_bytes.size(), differing = 0;
    for (size_t i = 0; i < r.new_bytes.size() && i < r.old_bytes.size(); ++i) {
        if (r.old_bytes[i] == r.new_bytes[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return "no byte changed";
    size_t count = std::min(bytes_shown, r.new_bytes.size() - first);
    char at[16];
    std::snprintf(at, sizeof at, "at %03zX: ", first);
    return at + hex_bytes(r.old_bytes, first, count) + " -> " +
           hex_bytes(r.new_bytes, first, count) + " (" + std::to_string(differing) +
           (differing == 1 ? " byte differs)" : " bytes differ)");
}

std::string kind_text(const JournalRecord& r, bool in_force) {
    switch (r.kind) {
        case JournalKind::undo:
            return "undo of " + std::to_string(r.target);
        case JournalKind::redo:
            return "redo of " + std::to_string(r.target);
        default:
            return in_force ? "write" : "write (undone)";
    }
}

}  // namespace

std::vector<bool> writes_in_force(const std::vector<JournalRecord>& records) {
    std::vector<bool> in_force(records.size(), false);
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        if (r.kind == JournalKind::write)
            in_force[i] = true;
        else if (is_write(records, r.target))
            in_force[r.target - 1] = r.kind == JournalKind::redo;
    }
    return in_force;
}

std::vector<HistoryStep> undo_steps(const std::vector<JournalRecord>& records, size_t first,
                                    std::string& error) {
    if (!first_is_a_write(records, first, error)) return {};
    std::vector<bool> in_force = writes_in_force(records);
    std::vector<HistoryStep> steps;
    for (size_t n = records.size(); n >= 1 && n >= first; --n) {
        if (!is_write(records, n) || !in_force[n - 1]) continue;
        steps.push_back({n, true});
        if (first == 0) break;  // the last write alone
    }
    if (steps.empty()) error = "there is no write to undo";
    return steps;
}

std::vector<HistoryStep> redo_steps(const std::vector<JournalRecord>& records, size_t first,
                                    std::string& error) {
    if (!first_is_a_write(records, first, error)) return {};
    std::vector<bool> in_force = writes_in_force(records);
    std::vector<HistoryStep> steps;
    if (first == 0) {
        // The write most recently undone that is still undone.
        for (size_t n = records.size(); n >= 1 && steps.empty(); --n) {
            const JournalRecord& r = records[n - 1];
            if (r.kind == JournalKind::undo && is_write(records, r.target) &&
                !in_force[r.target - 1])
                steps.push_back({r.target, false});
        }
    } else {
        for (size_t n = first; n <= records.size(); ++n)
            if (is_write(records, n) && !in_force[n - 1]) steps.push_back({n, false});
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

std::string list_line(const JournalRecord& r, size_t number, bool in_force) {
    char time_text[32] = "?";
    std::time_t t = static_cast<std::time_t>(r.time);
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(time_text, sizeof time_text, "%Y-%m-%d %H:%M:%S", &local);
    char head[64];
    std::snprintf(head, sizeof head, "%4zu  %s  ", number, time_text);
    std::string kind = kind_text(r, in_force);
    kind.resize(std::max<size_t>(kind.size(), 14), ' ');
    std::string where = where_text(r);
    where.resize(std::max<size_t>(where.size(), 30), ' ');
    return head + kind + "  " + where + "  " + change_text(r);
}

HistoryStep last_step_of_drive(const std::vector<JournalRecord>& records, int partition,
                               const std::string& container, bool undo) {
    std::vector<bool> in_force = writes_in_force(records);
    auto on_drive = [&](size_t number) {
        const JournalRecord& w = records[number - 1];
        return w.partition == partition && w.container == container;
    };
    for (size_t n = records.size(); n >= 1; --n) {
        const JournalRecord& r = records[n - 1];
        if (undo && r.kind == JournalKind::write && in_force[n - 1] && on_drive(n))
            return {n, true};
        if (!undo && r.kind == JournalKind::undo && is_write(records, r.target) &&
            !in_force[r.target - 1] && on_drive(r.target))
            return {r.target, false};
    }
    return {0, undo};
}
