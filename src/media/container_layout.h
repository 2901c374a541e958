// The layout of the floppy container formats whose structure we know (IMD,
// EDSK and CPC DSK, uncompressed TeleDisk), walked byte by byte: the checks
// that refuse fields no real disc has before libdsk parses them, where a
// sector's CRC-error and deleted-data marks are kept, and where the data of
// a sector stored whole stands. Pure byte work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Why the container's fields describe no real disc (a track of no sectors,
// a sector longer than its track ...); empty when they pass or the format's
// layout is not known here.
std::string implausible_layout(const std::string& driver, const uint8_t* data, size_t size);

// The marks a sector carries in the container's bytes, which libdsk does
// not report on reading.
struct SectorMarks {
    unsigned cylinder, head, id;
    bool crc_error, deleted;
};
std::vector<SectorMarks> sector_marks(const std::string& driver, const uint8_t* data, size_t size);

// Where a sector's data stands in the container's bytes, for the sectors
// stored as they read (not compressed): the track it is on, its ID, and the
// offset and length of its data.
struct SectorPlace {
    unsigned cylinder, head, id;
    size_t data, length;
};
std::vector<SectorPlace> sector_places(const std::string& driver, const uint8_t* data, size_t size);

// Clears the marks of the sector with ID `id` on the track at `cylinder` and
// `head` in the container's bytes, leaving a normal sector with a good CRC
// as a drive writes it. False when the format or the sector cannot say so.
bool clear_sector_marks(const std::string& driver, std::vector<uint8_t>& bytes, unsigned cylinder,
                        unsigned head, unsigned id);

}  // namespace pc
