// Floppy containers for tests: small IMD and EDSK files written byte by byte
// from a list of tracks (so that sector IDs, FM tracks, missing sectors and
// CRC-error marks are exactly as asked), conversions made by libdsk itself,
// and sectors read back through libdsk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct SectorLayout {
    uint8_t id;
    uint8_t size_code;  // 128 << size_code bytes
    uint8_t fill;       // every byte of the sector
    bool crc_error = false;
    bool deleted = false;  // a deleted-data mark
};

struct TrackLayout {
    uint8_t cylinder, head;
    bool fm;  // FM recording (8-inch single density), else MFM
    std::vector<SectorLayout> sectors;
};

std::vector<uint8_t> imd_file(const std::vector<TrackLayout>& tracks);
// Tracks in order of cylinder, one side; FM tracks are written as MFM.
std::vector<uint8_t> edsk_file(const std::vector<TrackLayout>& tracks);

// Containers that no real disc makes, each with its libdsk driver and the
// reason the editor gives for refusing it: a track of no sectors, sectors
// longer than their track, data blocks past their sector, files cut short,
// and one that crashes libdsk's reader of its format.
struct HostileFile {
    std::string name, driver, reason;
    std::vector<uint8_t> bytes;
};
std::vector<HostileFile> hostile_containers();

// Copies the container `from` (of libdsk driver `from_type`) to a new
// container of `to_type` with dsk_creat and dsk_copy. "" when it worked,
// else libdsk's message.
std::string libdsk_convert(const std::string& from, const char* from_type, const std::string& to,
                           const char* to_type);

// Every sector of every track in ID order as libdsk reads it, with the
// libdsk status of each (0, or DSK_ERR_DATAERR for a CRC-error mark).
struct ReadBack {
    std::vector<uint8_t> bytes;
    std::vector<int> statuses;
};
ReadBack libdsk_read_all(const std::string& path);

}  // namespace test
