// Journals a sector write of the disc services. Read-only drives, drives
// without a host file and a journal turned off make no journal.
#include "pc/write_journal.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "pc/journal_file.h"

namespace pc {

namespace {

bool stopped_by_journal = false;

// Tests stall the process between the durable record and the sector write,
// to kill it there as a power loss would.
void stall_here_for_tests() {
    if (std::getenv("MORVANE_TEST_STALL_AFTER_JOURNAL") == nullptr) return;
    for (;;) ::pause();
}

// What the sector holds before the write, by the route the write takes.
uint8_t read_old_contents(Drive& drive, const SectorRoute& route, uint64_t offset,
                          std::vector<uint8_t>& bytes) {
    if (!route.by_id) return drive.read(offset, bytes.data(), bytes.size());
    SectorAddress at{static_cast<uint8_t>(route.side), static_cast<uint8_t>(route.track),
                     static_cast<uint8_t>(route.sector), route.size_code};
    return drive.transfer_sector(false, at, bytes.data());
}

}  // namespace

bool journal_sector_write(int letter, Drive& drive, const SectorRoute& route, uint64_t offset,
                          const uint8_t* data, size_t length) {
    stopped_by_journal = false;
    DriveOrigin origin = drive.origin();
    std::string directory = journal_directory();
    if (drive.read_only() || origin.path.empty() || directory.empty()) return true;

    JournalRecord record;
    record.time = static_cast<int64_t>(std::time(nullptr));
    record.path = origin.path;
    record.partition = origin.partition;
    record.container = origin.container;
    record.drive_letter = static_cast<char>('A' + letter);
    record.route = route;
    record.offset = offset;
    record.old_bytes.assign(length, 0);
    record.old_readable = read_old_contents(drive, route, offset, record.old_bytes) == status_ok;
    if (!record.old_readable) record.old_bytes.assign(length, 0);
    record.new_bytes.assign(data, data + length);

    std::string error;
    if (!append_journal_record(journal_path(directory, origin.path), record, error)) {
        stopped_by_journal = true;
        return false;
    }
    stall_here_for_tests();
    return true;
}

void journal_write_failed(Drive& drive) {
    // The record of the attempt stays as it is; nothing marks it yet.
    (void)drive;
}

bool write_stopped_by_journal() {
    return stopped_by_journal;
}

}  // namespace pc
