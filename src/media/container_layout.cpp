// Walkers over IMD, EDSK/DSK and TeleDisk files: each checks the fields it
// passes and tells a visitor where each sector's mark byte and, when it is
// stored whole, its data stand.
#include "media/container_layout.h"

#include <cstring>
#include <functional>

namespace pc {

namespace {

// What a real floppy track can hold at most, all sectors together.
constexpr size_t largest_track = 32768;
constexpr unsigned largest_size_code = 6;  // 8192 bytes

struct SectorMark {
    unsigned cylinder, head, id;
    size_t at;               // offset of the byte that holds the sector's marks
    size_t data = 0;         // offset of its data stored as it reads
    size_t data_length = 0;  // 0: its data is not stored so (compressed, absent)
};
using MarkVisitor = std::function<void(const SectorMark&)>;

// Bounds-checked reads of the file's bytes.
struct Bytes {
    const uint8_t* data;
    size_t size;
    bool has(size_t at, size_t length) const { return at <= size && length <= size - at; }
    unsigned at(size_t offset) const { return data[offset]; }
    unsigned le16(size_t offset) const { return data[offset] | data[offset + 1] << 8; }
};

std::string track_says(unsigned cylinder, unsigned head, const char* what) {
    return "track " + std::to_string(cylinder) + " side " + std::to_string(head) + " " + what;
}

// IMD: a text header up to 1Ah, then per track: mode, cylinder, head (with
// flags for optional maps), sector count, size code (FFh: a size table),
// the maps, and one data record per sector, its first byte its type.
std::string walk_imd(Bytes f, const MarkVisitor& visit) {
    // An empty file has no bytes to look at (and may have no address).
    const void* end = f.size != 0 ? std::memchr(f.data, 0x1A, f.size) : nullptr;
    if (end == nullptr) return "its header does not end";
    size_t at = static_cast<size_t>(static_cast<const uint8_t*>(end) - f.data) + 1;
    while (at < f.size) {
        if (!f.has(at, 5)) return "a track header is cut short";
        unsigned mode = f.at(at), cylinder = f.at(at + 1), head_byte = f.at(at + 2);
        unsigned count = f.at(at + 3), code = f.at(at + 4), head = head_byte & 0x3F;
        if (mode > 5 || head > 1) return track_says(cylinder, head, "has an unknown mode or side");
        if (count == 0) return track_says(cylinder, head, "has no sectors");
        if (code > largest_size_code && code != 0xFF)
            return track_says(cylinder, head, "has sectors larger than a track");
        at += 5;
        const size_t ids = at;
        at += count * (1 + (head_byte & 0x80 ? 1 : 0) + (head_byte & 0x40 ? 1 : 0));
        const size_t table = at;
        if (code == 0xFF) at += 2 * size_t{count};
        if (!f.has(ids, at - ids)) return track_says(cylinder, head, "is cut short");
        size_t track_bytes = 0;
        for (unsigned i = 0; i < count; ++i) {
            size_t bytes = code == 0xFF ? f.le16(table + 2 * i) : size_t{128} << code;
            bool known = false;
            for (unsigned c = 0; c <= largest_size_code; ++c) known |= bytes == size_t{128} << c;
            if (!known) return track_says(cylinder, head, "has a sector of no real size");
            track_bytes += bytes;
            if (!f.has(at, 1) || f.at(at) > 8) return track_says(cylinder, head, "is damaged");
            unsigned type = f.at(at);
            const bool whole = type % 2 == 1;
            const size_t next = at + 1 + (type == 0 ? 0 : whole ? bytes : 1);
            if (!f.has(at, next - at)) return track_says(cylinder, head, "is cut short");
            if (type != 0) visit({cylinder, head, f.at(ids + i), at, at + 1, whole ? bytes : 0});
            at = next;
        }
        if (track_bytes > largest_track)
            return track_says(cylinder, head, "holds more than a track can");
    }
    return "";
}

// EDSK and DSK: a 256-byte disc header with the track count, sides and
// track sizes, then a 256-byte track header per track with its sector
// information list (C, H, R, N, ST1, ST2 and, in EDSK, the data length).
std::string walk_cpc(Bytes f, bool extended, const MarkVisitor& visit) {
    if (!f.has(0, 256)) return "its header is cut short";
    const unsigned tracks = f.at(0x30), sides = f.at(0x31);
    if (sides < 1 || sides > 2 || tracks * sides > 204) return "it has an impossible track count";
    size_t at = 256;
    for (unsigned i = 0; i < tracks * sides; ++i) {
        size_t block = extended ? f.at(0x34 + i) * size_t{256} : f.le16(0x32);
        if (block == 0) continue;  // unformatted
        if (!f.has(at, block) || block < 256) return "a track is cut short";
        unsigned cylinder = f.at(at + 0x10), head = f.at(at + 0x11), count = f.at(at + 0x15);
        if (std::memcmp(f.data + at, "Track-Info", 10) != 0)
            return track_says(cylinder, head, "has no track header");
        if (head > 1 || count > 29) return track_says(cylinder, head, "has an impossible header");
        size_t data = 0;
        const size_t track_data = at + 256;
        for (unsigned s = 0; s < count; ++s) {
            size_t info = at + 0x18 + 8 * s;
            unsigned code = extended ? f.at(info + 3) : f.at(at + 0x14);
            if (!extended && code > largest_size_code)
                return track_says(cylinder, head, "has sectors larger than a track");
            size_t length = extended ? f.le16(info + 6) : size_t{128} << code;
            if (length > largest_track)
                return track_says(cylinder, head, "has a sector longer than a track");
            const bool inside = data + length <= block - 256;
            visit(
                {cylinder, head, f.at(info + 2), info + 4, track_data + data, inside ? length : 0});
            data += length;
        }
        if (data > block - 256) return track_says(cylinder, head, "holds more than its size");
        at += block;
    }
    return "";
}

// TeleDisk without advanced compression: a 12-byte header, an optional
// comment, then per track a 4-byte header (sector count, FFh at the end)
// and per sector a 6-byte header (C, H, R, N, flags, CRC) and, unless the
// flags say it has none, a data block of length, method and bytes.
std::string walk_tele(Bytes f, const MarkVisitor& visit) {
    if (!f.has(0, 12)) return "its header is cut short";
    if (f.at(9) < 1 || f.at(9) > 2) return "it has an impossible number of sides";
    if (f.at(0) == 't') return "";  // compressed as a whole: libdsk unpacks it
    size_t at = 12;
    if (f.at(7) & 0x80) {
        if (!f.has(at, 10)) return "its comment is cut short";
        at += 10 + f.le16(at + 2);
    }
    for (;;) {
        if (!f.has(at, 1)) return "it ends without its last track";
        unsigned count = f.at(at);
        if (count == 0xFF) return "";
        if (!f.has(at, 4)) return "a track header is cut short";
        unsigned cylinder = f.at(at + 1), head = f.at(at + 2) & 0x7F;
        if (head > 1) return track_says(cylinder, head, "has an impossible side");
        at += 4;
        size_t track_bytes = 0;
        for (unsigned s = 0; s < count; ++s) {
            if (!f.has(at, 6)) return track_says(cylinder, head, "is cut short");
            unsigned code = f.at(at + 3), flags = f.at(at + 4);
            if (code > largest_size_code)
                return track_says(cylinder, head, "has sectors larger than a track");
            const size_t bytes = size_t{128} << code;
            track_bytes += bytes;
            const SectorMark mark{cylinder, head, f.at(at + 2), at + 4};
            at += 6;
            if (flags & 0x30) {  // no data block
                visit(mark);
                continue;
            }
            if (!f.has(at, 3)) return track_says(cylinder, head, "is cut short");
            size_t length = f.le16(at);
            unsigned method = f.at(at + 2);
            bool fits = method == 0   ? length == bytes + 1
                        : method == 1 ? length == 5
                        : method == 2 ? length >= 1 && length <= bytes + 1
                                      : false;
            if (!fits || !f.has(at + 2, length))
                return track_says(cylinder, head, "has a damaged sector");
            visit({mark.cylinder, mark.head, mark.id, mark.at, at + 3, method == 0 ? bytes : 0});
            at += 2 + length;
        }
        if (track_bytes > largest_track)
            return track_says(cylinder, head, "holds more than a track can");
    }
}

std::string walk(const std::string& driver, Bytes f, const MarkVisitor& visit) {
    if (driver == "imd") return walk_imd(f, visit);
    if (driver == "edsk") return walk_cpc(f, true, visit);
    if (driver == "dsk") return walk_cpc(f, false, visit);
    if (driver == "tele") return walk_tele(f, visit);
    return "";
}

}  // namespace

std::string walk_layout(const std::string& driver, const uint8_t* data, size_t size,
                        std::vector<LaidOutSector>& sectors) {
    sectors.clear();
    Bytes f{data, size};
    // The mark byte says it in each format's own way.
    const bool imd = driver == "imd", cpc = driver == "edsk" || driver == "dsk";
    return walk(driver, f, [&](const SectorMark& m) {
        const unsigned byte = f.at(m.at);
        const bool deleted = imd   ? (byte - 1) / 2 % 2 == 1  // 3, 4, 7, 8
                             : cpc ? (f.at(m.at + 1) & 0x40) != 0
                                   : (byte & 0x04) != 0;
        sectors.push_back({m.cylinder, m.head, m.id, deleted, m.data, m.data_length});
    });
}

bool clear_sector_marks(const std::string& driver, std::vector<uint8_t>& bytes, unsigned cylinder,
                        unsigned head, unsigned id) {
    size_t mark = 0;
    bool found = false;
    std::string why = walk(driver, {bytes.data(), bytes.size()}, [&](const SectorMark& m) {
        if (found || m.cylinder != cylinder || m.head != head || m.id != id) return;
        mark = m.at;
        found = true;
    });
    if (!why.empty() || !found) return false;
    uint8_t& byte = bytes[mark];
    if (driver == "imd") {
        byte = byte % 2 == 1 ? 1 : 2;  // normal data, whole or compressed
    } else if (driver == "edsk" || driver == "dsk") {
        byte = 0;             // ST1
        bytes[mark + 1] = 0;  // ST2
    } else {
        byte &= static_cast<uint8_t>(~0x06);  // TeleDisk: CRC error, deleted data
    }
    return true;
}

}  // namespace pc
