// Fuzz target: the journal scanner over any bytes. Every record it finds
// must encode back to a record that scans to the same fields (its outcome
// aside, which comes from an outcome record), and the found, skipped and
// outcome bytes must account for the whole input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/journal_record.h"

namespace {

bool same(const pc::JournalRecord& a, const pc::JournalRecord& b) {
    return a.kind == b.kind && a.target == b.target && a.time == b.time && a.path == b.path &&
           a.partition == b.partition && a.container == b.container &&
           a.drive_letter == b.drive_letter && a.route.logical == b.route.logical &&
           a.route.logical_sector == b.route.logical_sector && a.route.side == b.route.side &&
           a.route.track == b.route.track && a.route.sector == b.route.sector &&
           a.route.by_id == b.route.by_id && a.route.size_code == b.route.size_code &&
           a.offset == b.offset && a.old_readable == b.old_readable &&
           a.old_crc_error == b.old_crc_error && a.token == b.token && a.old_bytes == b.old_bytes &&
           a.new_bytes == b.new_bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::JournalScan scan = pc::scan_journal(data, size);
    size_t found = 0;
    for (const pc::JournalRecord& record : scan.records) {
        std::vector<uint8_t> bytes = pc::encode_journal_record(record);
        found += bytes.size();
        pc::JournalScan again = pc::scan_journal(bytes.data(), bytes.size());
        if (again.records.size() != 1 || again.skipped_bytes != 0 ||
            !same(again.records[0], record))
            std::abort();
    }
    if (found + scan.skipped_bytes + scan.outcome_bytes != size) std::abort();
    return 0;
}
