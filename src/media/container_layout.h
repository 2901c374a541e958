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

// What a walk of the container's bytes finds of one sector: its track, its
// ID, its deleted-data mark (which libdsk does not report on reading) and,
// when it is stored as it reads (not compressed), the offset and length of
// its data (length 0 otherwise).
struct LaidOutSector {
    unsigned cylinder, head, id;
    bool deleted;
    size_t data, length;
};

// Walks the container once: why its fields describe no real disc (a track of
// no sectors, a sector longer than its track ...), empty when they pass or
// the format's layout is not known here; `sectors` gets every sector passed,
// in the container's order.
std::string walk_layout(const std::string& driver, const uint8_t* data, size_t size,
                        std::vector<LaidOutSector>& sectors);

// Clears the marks of the sector with ID `id` on the track at `cylinder` and
// `head` in the container's bytes, leaving a normal sector with a good CRC
// as a drive writes it. False when the format or the sector cannot say so.
bool clear_sector_marks(const std::string& driver, std::vector<uint8_t>& bytes, unsigned cylinder,
                        unsigned head, unsigned id);

}  // namespace pc
