/*
 * Turns lists of tracks into container bytes in memory, and runs container files through libdsk.
 * Each writer lays a track down as a header followed by its sectors. Several of the damaged
 * samples come from calling a writer on a tiny disc and then patching or cutting the result at
 * fixed offsets, so a change to a writer's layout has to be matched there. The libdsk functions
 * take paths, so bytes must be saved to a file before they can be converted or read back.
 */
#include "support/container_files.h"

#include <stddef.h>
// clang-format off
#include <libdsk.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace test {

namespace {

// Adds the characters without a terminating NUL: the first IMD track has to follow directly on the
// 1Ah that ends the comment.
void append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// IMD modes: 500 kbit/s FM is 0, 500 kbit/s MFM is 3.
constexpr uint8_t imd_fm = 0x00, imd_mfm = 0x03;
// IMD sector records: 1 normal data, +2 a deleted-data mark, +4 a CRC error.
constexpr uint8_t imd_data = 0x01, imd_deleted = 0x02, imd_data_error = 0x04;

// A TeleDisk file of one track of one 512-byte sector whose data block
// says it is `length` bytes long, padded with `fill` to `size` bytes.
std::vector<uint8_t> tele_file(uint16_t length, size_t size, uint8_t fill) {
    // With the 4, 6 and 3 bytes added below, this 12-byte header makes 25 bytes, so `size` must be
    // at least 25 or the resize cuts into them.
    std::vector<uint8_t> out = {'T', 'D', 0, 0x2A, 0x15, 0x02, 0x03, 0x00, 0x00, 0x01, 0, 0};
    out.insert(out.end(), {1, 0, 0, 0});        // one sector on cylinder 0 head 0
    out.insert(out.end(), {0, 0, 1, 2, 0, 0});  // C H R N flags CRC
    // Little-endian, so FFF0h is stored as F0 FF. The length is written as given and not compared
    // with `size`.
    out.insert(out.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0});
    out.resize(size, fill);
    return out;
}

}  // namespace

std::vector<uint8_t> imd_file(const std::vector<TrackLayout>& tracks) {
    std::vector<uint8_t> out;
    append(out, "IMD 1.18: 24/12/2026 12:00:00\r\ntest container\x1A");
    for (const TrackLayout& t : tracks) {
        // The track header holds one size code, taken from the first sector, while each data
        // record below is as long as its own sector's code says. The sectors of a track therefore
        // need a common code.
        uint8_t code = t.sectors.empty() ? 2 : t.sectors[0].size_code;
        out.insert(out.end(), {t.fm ? imd_fm : imd_mfm, t.cylinder, t.head,
                               static_cast<uint8_t>(t.sectors.size()), code});
        // The IDs form a map ahead of the data, and the records follow in the same order, hence
        // two passes over the sectors.
        for (const SectorLayout& s : t.sectors) out.push_back(s.id);
        for (const SectorLayout& s : t.sectors) {
            // The type is a sum: 1 for plain data, 3 when deleted, 5 with a CRC error, 7 with
            // both.
            out.push_back(static_cast<uint8_t>(imd_data + (s.deleted ? imd_deleted : 0) +
                                               (s.crc_error ? imd_data_error : 0)));
            out.insert(out.end(), size_t{128} << s.size_code, s.fill);
        }
    }
    return out;
}

std::vector<uint8_t> edsk_file(const std::vector<TrackLayout>& tracks) {
    std::vector<uint8_t> header(256, 0);
    const char magic[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\nmorvane-tests";
    // The text is 47 bytes without its NUL and so ends just before the track count at 30h; a
    // longer one would be overwritten there.
    std::memcpy(header.data(), magic, sizeof magic - 1);
    // Counts up to the last track's cylinder: tracks on 0, 1 and 5 give 6, and 2 to 4 become
    // unformatted.
    uint8_t count = tracks.empty() ? 0 : static_cast<uint8_t>(tracks.back().cylinder + 1);
    header[0x30] = count;
    header[0x31] = 1;
    std::vector<uint8_t> body;
    for (uint8_t c = 0; c < count; ++c) {
        auto t = std::find_if(tracks.begin(), tracks.end(),
                              [&](const TrackLayout& track) { return track.cylinder == c; });
        if (t == tracks.end()) continue;  // an unformatted track: size 0
        std::vector<uint8_t> block(256, 0);
        std::memcpy(block.data(), "Track-Info\r\n", 12);
        block[0x10] = c;
        block[0x14] = t->sectors.empty() ? 2 : t->sectors[0].size_code;
        block[0x15] = static_cast<uint8_t>(t->sectors.size());
        block[0x16] = 0x4E;
        block[0x17] = 0xE5;
        for (size_t i = 0; i < t->sectors.size(); ++i) {
            const SectorLayout& s = t->sectors[i];
            // Worked out afresh for each sector, because the insert at the end of the loop can
            // move the block's memory.
            uint8_t* info = block.data() + 0x18 + 8 * i;
            size_t bytes = size_t{128} << s.size_code;
            info[0] = c;
            info[2] = s.id;
            info[3] = s.size_code;
            info[4] = s.crc_error ? 0x20 : 0;  // ST1: data error
            // ST2: data error in the data field, control mark (deleted data)
            info[5] = static_cast<uint8_t>((s.crc_error ? 0x20 : 0) | (s.deleted ? 0x40 : 0));
            // Low byte first: 512 is 0200h, stored as 00 02. Sixteen bits are enough up to size
            // code 8, which is 32768 bytes.
            info[6] = static_cast<uint8_t>(bytes);
            info[7] = static_cast<uint8_t>(bytes >> 8);
            block.insert(block.end(), bytes, s.fill);
        }
        // Track sizes are kept in units of 256 bytes, so the block is padded to a whole number of
        // them: 256 + 128 = 384 becomes 512, stored as 2.
        block.resize((block.size() + 255) / 256 * 256, 0);
        header[0x34 + c] = static_cast<uint8_t>(block.size() / 256);
        body.insert(body.end(), block.begin(), block.end());
    }
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

// A CopyQM file of two tracks of nine 512-byte sectors, made by libdsk,
// with one run of its compressed data changed: libdsk reads past its
// buffers on it and dies of SIGSEGV.
constexpr char crashing_copyqm[] =
    "43511400020000000000001200000000090001000000000000000000394b2053696e676c652d5369"
    "64656400000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000001010202ad2dd0582a2a204e4f4e45202a2a2036b6995d0e0000000000000000"
    "000000000000000000000000ee7465737420636f6e7461696e657200fe0100fe0200fe0300fe0400"
    "fe0500fe0600fe0700fe0800fe0100fe0200fe0300fe0400fe0500fe0600fe0700fe0800fe0900fe"
    "0a";

// Reads two digits at a time and stops at the NUL; an odd last digit is dropped.
std::vector<uint8_t> from_hex(const char* hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

std::vector<HostileFile> hostile_containers() {
    std::vector<HostileFile> files;
    // 45 bytes: a header and one track that says it has no sectors.
    std::vector<uint8_t> imd;
    append(imd, "IMD 1.18: 01/01/2000 00:00:00\r\n0 sector\x1A");
    imd.insert(imd.end(), {imd_mfm, 0, 0, 0, 2});
    files.push_back({"no-sectors.imd", "imd", "(track 0 side 0 has no sectors)", imd});
    files.push_back({"empty.imd", "imd", "(its header does not end)", {}});
    std::vector<TrackLayout> one_sector = {{0, 0, false, {{1, 2, 0xE5}}}};
    std::vector<uint8_t> edsk = edsk_file(one_sector);
    edsk[256 + 0x18 + 6] = edsk[256 + 0x18 + 7] = 0xFF;  // a sector FFFFh bytes long
    files.push_back({"long-sector.edsk", "edsk", "has a sector longer than a track", edsk});
    // The block claims 65520 bytes, but only 404 - 25 = 379 follow it.
    files.push_back(
        {"long-block.td0", "tele", "has a damaged sector", tele_file(0xFFF0, 404, 0x41)});
    std::vector<uint8_t> cut = imd_file({{0, 0, false, {{1, 2, 1}, {2, 2, 2}}}});
    // Each sector takes a type byte and 512 data bytes, so losing 300 leaves the second with 212.
    cut.resize(cut.size() - 300);
    files.push_back({"cut-short.imd", "imd", "is cut short", cut});
    std::vector<uint8_t> many = edsk_file(one_sector);
    // Sector entries of 8 bytes fill 18h to FFh of the track header, room for 29.
    many[256 + 0x15] = 200;  // more sectors than a track header lists
    files.push_back({"many-sectors.edsk", "edsk", "has an impossible header", many});
    std::vector<uint8_t> huge = imd_file(one_sector);
    // Counted back from the end: 512 data bytes, the type byte and the one ID, then the size code.
    huge[huge.size() - 512 - 2 - 1] = 9;  // a size code of 64 KiB
    files.push_back({"huge-sector.imd", "imd", "has sectors larger than a track", huge});
    files.push_back({"crashes-libdsk.cqm", "copyqm", "(its reader failed: SIGSEGV)",
                     from_hex(crashing_copyqm)});
    return files;
}

std::string libdsk_convert(const std::string& from, const char* from_type, const std::string& to,
                           const char* to_type) {
    DSK_PDRIVER source = nullptr, target = nullptr;
    dsk_err_t e = dsk_open(&source, from.c_str(), from_type, nullptr);
    if (e != DSK_ERR_OK) return std::string("open: ") + dsk_strerror(e);
    DSK_GEOMETRY geometry{};
    dsk_getgeom(source, &geometry);
    e = dsk_creat(&target, to.c_str(), to_type, nullptr);
    if (e == DSK_ERR_OK) e = dsk_copy(&geometry, source, target);
    // The target is closed even after a failed copy, and the status is kept so that an error on
    // closing is reported too. The copy's own error takes precedence.
    dsk_err_t closed = target != nullptr ? dsk_close(&target) : DSK_ERR_OK;
    dsk_close(&source);
    if (e == DSK_ERR_OK) e = closed;
    return e == DSK_ERR_OK ? "" : std::string("copy: ") + dsk_strerror(e);
}

// Probes 256 cylinders on two heads. A file that does not open gives an empty result, and a track
// whose IDs cannot be read adds nothing.
ReadBack libdsk_read_all(const std::string& path) {
    ReadBack back;
    DSK_PDRIVER dsk = nullptr;
    if (dsk_open(&dsk, path.c_str(), nullptr, nullptr) != DSK_ERR_OK) return back;
    for (dsk_pcyl_t c = 0; c < 256; ++c) {
        for (dsk_phead_t h = 0; h < 2; ++h) {
            DSK_GEOMETRY g{};
            // Fetched again for each track, since the reads below change its sector size,
            // recording mode and data rate.
            dsk_getgeom(dsk, &g);
            dsk_psect_t count = 0;
            DSK_FORMAT* ids = nullptr;
            if (dsk_ptrackids(dsk, &g, c, h, &count, &ids) != DSK_ERR_OK) count = 0;
            std::sort(ids, ids + count, [](const DSK_FORMAT& a, const DSK_FORMAT& b) {
                return a.fmt_sector < b.fmt_sector;
            });
            for (dsk_psect_t i = 0; i < count; ++i) {
                std::vector<uint8_t> sector(ids[i].fmt_secsize);
                g.dg_secsize = ids[i].fmt_secsize;
                dsk_err_t e = DSK_ERR_NOADDR;
                // The IDs come whatever the recording; the data only with the
                // track's own mode and data rate.
                for (int mode = 0; mode < 8 && e == DSK_ERR_NOADDR; ++mode) {
                    // Modes 0 to 3 are MFM and 4 to 7 FM, each at rates 0 to 3, so mode 5 is FM at
                    // rate 1. A data error ends the search as success does.
                    g.dg_fm = mode < 4 ? RECMODE_MFM : RECMODE_FM;
                    g.dg_datarate = static_cast<dsk_rate_t>(mode % 4);
                    // Reset for each try, because the call gets a pointer to it and can change it.
                    int deleted = 0;
                    e = dsk_xread(dsk, &g, sector.data(), c, h, ids[i].fmt_cylinder,
                                  ids[i].fmt_head, ids[i].fmt_sector, sector.size(), &deleted);
                }
                back.statuses.push_back(e);
                // Added whatever the status, so a failed sector still takes up its full size and
                // later ones keep their offsets.
                back.bytes.insert(back.bytes.end(), sector.begin(), sector.end());
            }
            std::free(ids);
        }
    }
    dsk_close(&dsk);
    return back;
}

}  // namespace test
