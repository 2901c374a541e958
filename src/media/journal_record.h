// One record of the write journal and its framing on disc: every confirmed
// sector write (and every undo or redo of one) as a self-checking record.
// Pure byte work: reads and writes no file (media/journal_file does that).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// An outcome record follows a sector write made after its record: it says
// whether the write reached the disc. Scanning folds it into that record.
enum class JournalKind : uint8_t { write = 1, undo = 2, redo = 3, outcome = 4 };

// What became of a write, undo or redo. A record with no token was made
// before outcomes existed and counts as made; a record with a token and no
// outcome record may or may not have reached the disc (the program stopped
// between the two), so it is treated as made: undoing it puts back what the
// disc holds if it never landed, which is harmless.
enum class WriteOutcome : uint8_t { made, failed, unconfirmed };

// How the sector was addressed: by logical sector number (the DOS route) or
// by side, track and sector (the BIOS route of a hand-described format). On
// a drive that keeps sector IDs the BIOS route finds the sector by its ID
// and size code (by_id); such a sector has no byte offset.
struct SectorRoute {
    bool logical = true;
    uint32_t logical_sector = 0;
    uint16_t side = 0, track = 0, sector = 0;
    bool by_id = false;
    uint8_t size_code = 0;
};

struct JournalRecord {
    JournalKind kind = JournalKind::write;
    uint32_t target = 0;    // undo and redo: the number of the write they act on
    int64_t time = 0;       // seconds since 1970-01-01 UTC
    std::string path;       // the image, canonical
    int32_t partition = 0;  // as mapped: 0 the whole image or its first FAT partition
    std::string container;  // the container format; empty for a flat image
    char drive_letter = 0;  // 'A' to 'P' in the editor, 0 from morvane-undo
    SectorRoute route;
    uint64_t offset = 0;                        // byte offset of the sector within the drive
    bool old_readable = true;                   // false: the old contents could not be read
    bool old_crc_error = false;                 // read with a CRC error, its data delivered
    std::vector<uint8_t> old_bytes, new_bytes;  // one sector each
    // Nonzero: an outcome record with this token follows the sector write.
    uint64_t token = 0;
    // An outcome record: the drive status the write ended with (0 made).
    // After a scan: what the record's outcome record said, if any.
    uint8_t status = 0;
    WriteOutcome outcome = WriteOutcome::made;
};

// The record framed for appending: magic, body length, body, CRC-32 of all
// that. The body holds a CRC-32 of the old and of the new contents as well.
// Optional fields follow the contents, each opened by a tag: a by-ID route,
// the token and an outcome's status. A record without them is laid out as
// journals made before they existed, which still read.
std::vector<uint8_t> encode_journal_record(const JournalRecord& record);

// The records of a journal's bytes, in order. Bytes that do not form a whole,
// checked record (a record torn by power loss) are skipped and counted; the
// scan resumes at the next record that checks. Outcome records are not
// listed: each sets `outcome` and `status` of the record its token names.
struct JournalScan {
    std::vector<JournalRecord> records;
    uint64_t skipped_bytes = 0;
    uint64_t outcome_bytes = 0;  // the outcome records' own bytes
};
JournalScan scan_journal(const uint8_t* data, size_t size);

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace pc
