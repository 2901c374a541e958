// Journals a sector write of the disc services. Read-only drives, drives
// without a host file and a journal turned off make no journal.
#include "media/write_journal.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "media/journal_file.h"

namespace pc {

namespace {

bool stopped_by_journal = false;
std::string journal_error;  // why the last stopped write could not be journaled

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

void take_old_contents(Drive& drive, JournalRecord& record, size_t length) {
    record.old_bytes.assign(length, 0);
    uint8_t status = read_old_contents(drive, record.route, record.offset, record.old_bytes);
    // A drive that keeps sector IDs (a floppy container) delivers a sector
    // marked with a CRC error with the data it holds, as the editor shows it;
    // any other failed read leaves nothing known of the old contents.
    record.old_crc_error = status == status_crc_error && drive.keeps_sector_ids();
    // A sector with a deleted-data mark is delivered whole, with its data.
    const bool deleted_mark = status == status_deleted_data && drive.keeps_sector_ids();
    record.old_readable = status == status_ok || record.old_crc_error || deleted_mark;
    if (!record.old_readable) record.old_bytes.assign(length, 0);
}

}  // namespace

JournaledWrite journal_sector_write(int letter, Drive& drive, const SectorRoute& route,
                                    uint64_t offset, const uint8_t* data, size_t length) {
    stopped_by_journal = false;
    DriveOrigin origin = drive.origin();
    std::string directory = journal_directory();
    if (drive.read_only() || origin.path.empty() || directory.empty()) return {};

    JournalRecord record;
    record.time = static_cast<int64_t>(std::time(nullptr));
    record.path = origin.path;
    record.partition = origin.partition;
    record.container = origin.container;
    record.drive_letter = static_cast<char>('A' + letter);
    record.route = route;
    record.offset = offset;
    take_old_contents(drive, record, length);
    record.new_bytes.assign(data, data + length);
    record.token = new_record_token();

    JournaledWrite write{true, journal_path(directory, origin.path), record.token};
    if (!append_journal_record(write.journal, record, journal_error)) {
        stopped_by_journal = true;
        return {false, "", 0};
    }
    stall_here_for_tests();
    return write;
}

void finish_journaled_write(const JournaledWrite& write, uint8_t status) {
    if (write.journal.empty()) return;
    // Nothing more can be done when it fails: the write stays unconfirmed.
    std::string error;
    append_outcome_record(write.journal, write.token, status, error);
}

bool write_stopped_by_journal() {
    return stopped_by_journal;
}

uint64_t new_record_token() {
    uint64_t token = 0;
    if (::getrandom(&token, sizeof token, GRND_NONBLOCK) != sizeof token) {
        static uint64_t count = 0;
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        token = static_cast<uint64_t>(now) ^ (uint64_t{static_cast<uint32_t>(::getpid())} << 40) ^
                ++count;
    }
    return token != 0 ? token : 1;
}

bool append_outcome_record(const std::string& journal, uint64_t token, uint8_t status,
                           std::string& error) {
    JournalRecord outcome;
    outcome.kind = JournalKind::outcome;
    outcome.time = static_cast<int64_t>(std::time(nullptr));
    outcome.token = token;
    outcome.status = status;
    return append_journal_record(journal, outcome, error, false);
}

const std::string& journal_refusal() {
    return journal_error;
}

}  // namespace pc
