// The journal record's byte layout: little-endian numbers, strings as a
// 16-bit length and the bytes, each record framed and checked by CRC-32.
#include "media/journal_record.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "state/little_endian.h"

namespace pc {

namespace {

constexpr uint8_t magic[4] = {'M', 'V', 'J', '1'};
constexpr size_t frame_head = 8;  // magic and body length
constexpr size_t frame_tail = 4;  // CRC-32
// Bounds the CRC work that a damaged length field can ask of record_at; a body of exactly 1048576
// bytes still passes.
constexpr uint32_t largest_body = 1u << 20;
// Tags of the optional fields after the contents.
constexpr uint8_t by_id_tag = 1;   // the size code of a by-ID route
constexpr uint8_t token_tag = 2;   // 8 bytes: the token an outcome record names
constexpr uint8_t status_tag = 3;  // an outcome's drive status

// The old contents' byte: 0 unreadable, 1 read, 2 read with a CRC error.
constexpr uint8_t old_read_with_crc_error = 2;

// Eight tables for slice-by-8: a journal of thousands of sectors is checked
// whole on every listing.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// The first loop makes t[0][n], the CRC step for byte n; t[k][n] is that step carried on through k
// zero bytes. The second loop looks up t[0] at entries far from n, so that table has to be
// complete first.
CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

class Writer {
  public:
    void u8(uint8_t v) { bytes.push_back(v); }
    // Low byte first: 0x1234 with size 2 appends 34 12. Higher bytes are dropped, so `v` has to
    // fit in `size` bytes.
    void number(uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void text(const std::string& s) {
        number(s.size(), 2);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Writes no length, so the caller must record it. An empty block is four zero bytes, the
    // CRC-32 of nothing being 0.
    void block(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        number(crc32(b.data(), b.size()), 4);
    }
    std::vector<uint8_t> bytes;
};

// Reads the body; any field running past its end makes the record bad.
class Reader {
  public:
    Reader(const uint8_t* p, size_t size) : p_(p), end_(p + size) {}
    // take() has already moved p_ past the field, so its bytes lie at p_[-size] to p_[-1]. A
    // failed read gives 0, which looks like a stored zero; only failed() or ok() tells them apart.
    uint64_t number(int size) {
        if (!take(size)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint64_t{p_[i - size]} << (8 * i);
        return v;
    }
    std::string text() {
        size_t n = number(2);
        if (!take(n)) return {};
        return std::string(reinterpret_cast<const char*>(p_ - n), n);
    }
    std::vector<uint8_t> block(size_t n) {
        if (!take(n)) return {};
        std::vector<uint8_t> b(p_ - n, p_);
        if (number(4) != crc32(b.data(), b.size())) ok_ = false;
        return b;
    }
    // Leftover bytes count against the record too: a body has to be used up exactly.
    bool ok() const { return ok_ && p_ == end_; }
    bool at_end() const { return p_ == end_; }
    bool failed() const { return !ok_; }

  private:
    // Failure sticks: p_ stays where it is and later reads fail as well, so decode_body can read
    // many fields and check once. `n` is compared with the bytes left, not added to p_ first, so a
    // huge length cannot carry the pointer past the end.
    bool take(size_t n) {
        if (!ok_ || static_cast<size_t>(end_ - p_) < n) return ok_ = false;
        p_ += n;
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// Reads the fields in the order encode_journal_record writes them, so the two must change
// together. On false, `r` may be partly filled; scan_journal passes a fresh record for each
// attempt.
bool decode_body(const uint8_t* body, size_t size, JournalRecord& r) {
    Reader in(body, size);
    r.kind = static_cast<JournalKind>(in.number(1));
    r.target = static_cast<uint32_t>(in.number(4));
    r.time = static_cast<int64_t>(in.number(8));
    r.path = in.text();
    r.partition = static_cast<int32_t>(in.number(4));
    r.container = in.text();
    r.drive_letter = static_cast<char>(in.number(1));
    r.route.logical = in.number(1) != 0;
    r.route.logical_sector = static_cast<uint32_t>(in.number(4));
    r.route.side = static_cast<uint16_t>(in.number(2));
    r.route.track = static_cast<uint16_t>(in.number(2));
    r.route.sector = static_cast<uint16_t>(in.number(2));
    r.offset = in.number(8);
    uint64_t old_state = in.number(1);
    r.old_readable = old_state != 0;
    r.old_crc_error = old_state == old_read_with_crc_error;
    size_t sector_size = in.number(2);
    r.old_bytes = in.block(sector_size);
    r.new_bytes = in.block(sector_size);
    // Each optional field at most once and in the order of its tag, so that
    // a record has one encoding.
    uint64_t last_tag = 0;
    bool has_status = false;
    while (!in.at_end() && !in.failed()) {
        uint64_t tag = in.number(1);
        // Since last_tag starts at 0, this refuses tag 0 as well as a repeated or misplaced one:
        // tags 1, 3 pass, 3, 2 do not.
        if (tag <= last_tag) return false;
        last_tag = tag;
        switch (tag) {
            case by_id_tag:
                r.route.by_id = true;
                r.route.size_code = static_cast<uint8_t>(in.number(1));
                break;
            case token_tag:
                r.token = in.number(8);
                if (r.token == 0) return false;
                break;
            case status_tag:
                r.status = static_cast<uint8_t>(in.number(1));
                has_status = true;
                break;
            default:
                return false;
        }
    }
    bool known_kind = r.kind >= JournalKind::write && r.kind <= JournalKind::outcome;
    bool is_outcome = r.kind == JournalKind::outcome;
    // A status belongs to outcome records and to no other kind, and an outcome needs a token, or
    // scan_journal could not tell which record it speaks of.
    bool outcome_whole = is_outcome == has_status && (!is_outcome || r.token != 0);
    return in.ok() && known_kind && outcome_whole;
}

// The length of the checked record at `p`, or 0 when none starts there.
size_t record_at(const uint8_t* p, size_t left, JournalRecord& record) {
    // This length check comes first because memcmp needs the four bytes and the subtraction below
    // would wrap if fewer than 12 were left.
    if (left < frame_head + frame_tail || std::memcmp(p, magic, sizeof magic) != 0) return 0;
    uint32_t body = le32(p + 4);
    if (body > largest_body || body > left - frame_head - frame_tail) return 0;
    size_t framed = frame_head + body;
    // The sum covers the magic and the length as well as the body, so it is checked before a field
    // is decoded.
    if (le32(p + framed) != crc32(p, framed)) return 0;
    return decode_body(p + frame_head, body, record) ? framed + frame_tail : 0;
}

}  // namespace

uint32_t crc32(const uint8_t* data, size_t size) {
    static const CrcTables t = make_crc_tables();
    uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; size -= 8, data += 8) {
        uint32_t low = c ^ le32(data);
        uint32_t high = le32(data + 4);
        // The byte that comes first has seven more after it in the group, hence t[7]; the last has
        // none, hence t[0]. A 515-byte input takes 64 such rounds and leaves 3 bytes for the loop
        // below.
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; size > 0; --size) c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> encode_journal_record(const JournalRecord& r) {
    Writer body;
    body.u8(static_cast<uint8_t>(r.kind));
    body.number(r.target, 4);
    body.number(static_cast<uint64_t>(r.time), 8);
    body.text(r.path);
    body.number(static_cast<uint32_t>(r.partition), 4);
    body.text(r.container);
    body.u8(static_cast<uint8_t>(r.drive_letter));
    body.u8(r.route.logical ? 1 : 0);
    body.number(r.route.logical_sector, 4);
    body.number(r.route.side, 2);
    body.number(r.route.track, 2);
    body.number(r.route.sector, 2);
    body.number(r.offset, 8);
    body.u8(!r.old_readable ? 0 : r.old_crc_error ? old_read_with_crc_error : 1);
    // One length serves both blocks, so old_bytes must be as long as new_bytes even when the old
    // contents were unreadable.
    body.number(r.new_bytes.size(), 2);
    body.block(r.old_bytes);
    body.block(r.new_bytes);
    if (r.route.by_id) {
        body.u8(by_id_tag);
        body.u8(r.route.size_code);
    }
    if (r.token != 0) {
        body.u8(token_tag);
        body.number(r.token, 8);
    }
    if (r.kind == JournalKind::outcome) {
        body.u8(status_tag);
        body.u8(r.status);
    }

    Writer frame;
    frame.bytes.assign(magic, magic + sizeof magic);
    // Counts the body alone. With empty strings, 512-byte sectors and no optional field the body
    // is 1076 bytes and the whole record 1088.
    frame.number(body.bytes.size(), 4);
    frame.bytes.insert(frame.bytes.end(), body.bytes.begin(), body.bytes.end());
    frame.number(crc32(frame.bytes.data(), frame.bytes.size()), 4);
    return frame.bytes;
}

JournalScan scan_journal(const uint8_t* data, size_t size) {
    JournalScan scan;
    std::unordered_map<uint64_t, size_t> awaiting;  // token: index of its record
    size_t at = 0;
    while (at < size) {
        JournalRecord record;
        size_t length = record_at(data + at, size - at, record);
        if (length == 0) {
            // Moving on by a single byte finds a record at whatever position it starts: after 5
            // stray bytes the next whole record is read at 5, with skipped_bytes at 5.
            ++scan.skipped_bytes;
            ++at;
            continue;
        }
        at += length;
        if (record.kind == JournalKind::outcome) {
            scan.outcome_bytes += length;
            auto named = awaiting.find(record.token);
            if (named == awaiting.end()) continue;  // its record was torn
            // The map holds indexes, not pointers, because `records` may move its elements as it
            // grows.
            JournalRecord& made = scan.records[named->second];
            made.status = record.status;
            made.outcome = record.status == 0 ? WriteOutcome::made : WriteOutcome::failed;
            // Once matched, the token is forgotten, so a second outcome naming it changes nothing.
            awaiting.erase(named);
            continue;
        }
        if (record.token != 0) {
            record.outcome = WriteOutcome::unconfirmed;
            // Taken before the push_back, the size is the index this record will get. If a token
            // comes again, the later record takes over the entry.
            awaiting[record.token] = scan.records.size();
        }
        scan.records.push_back(std::move(record));
    }
    return scan;
}

}  // namespace pc
