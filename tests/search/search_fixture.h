// Discs for the search, build-a-file and seek tests: a 1.44 MB floppy built in
// memory, bytes placed at logical sectors, and the position set from one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/disc_state.h"
#include "app/program.h"
#include "support/disc_builder.h"

namespace test {

constexpr uint16_t floppy_sectors_per_track = 18;
constexpr uint16_t floppy_heads = 2;
constexpr uint16_t floppy_sector_count = 2880;

struct Place {
    uint16_t side, track, sector;
};

inline Place place_of(uint16_t logical) {
    const uint16_t per_cylinder = floppy_sectors_per_track * floppy_heads;
    return {static_cast<uint16_t>(logical / floppy_sectors_per_track % floppy_heads),
            static_cast<uint16_t>(logical / per_cylinder),
            static_cast<uint16_t>(logical % floppy_sectors_per_track + 1)};
}

inline uint16_t logical_of_position() {
    return static_cast<uint16_t>((disc.track * floppy_heads + disc.side) *
                                     floppy_sectors_per_track +
                                 disc.sector - 1);
}

inline void go_to(uint16_t logical) {
    const Place p = place_of(logical);
    disc.side = p.side;
    disc.track = p.track;
    disc.sector = p.sector;
}

inline void put_bytes(std::vector<uint8_t>& image, uint32_t logical, uint32_t offset,
                      const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        image[logical * 512 + offset + i] = static_cast<uint8_t>(bytes[i]);
}

inline std::vector<uint8_t> floppy_image() { return DiscBuilder::floppy_1440().build(); }

// Drive A recognised as the editor does it before its first pass.
inline bool recognise_drive_a() {
    disc.drive = 0;
    return recognise_disc() == 1;
}

}  // namespace test
