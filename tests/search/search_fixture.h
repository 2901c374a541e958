// Discs for the search, build-a-file and seek tests: floppies built in
// memory, bytes placed at logical sectors, the position set from a logical
// sector with the geometry recognition found, and a scratch directory.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "state/disc_state.h"
#include "support/disc_builder.h"
#include "support/scratch_directory.h"

namespace test {

inline uint16_t heads() {
    return static_cast<uint16_t>(disc.geometry.max_side + 1);
}

inline uint16_t logical_of_position() {
    return static_cast<uint16_t>((disc.position.track * heads() + disc.position.side) *
                                     disc.geometry.sectors_per_track +
                                 disc.position.sector - 1);
}

inline void go_to(uint16_t logical) {
    disc.position.sector = static_cast<uint16_t>(logical % disc.geometry.sectors_per_track + 1);
    disc.position.side = static_cast<uint16_t>(logical / disc.geometry.sectors_per_track % heads());
    disc.position.track =
        static_cast<uint16_t>(logical / disc.geometry.sectors_per_track / heads());
}

inline void put_bytes(std::vector<uint8_t>& image, uint32_t logical, uint32_t offset,
                      const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        image[logical * 512 + offset + i] = static_cast<uint8_t>(bytes[i]);
}

inline std::vector<uint8_t> floppy_image() {
    return DiscBuilder::floppy_1440().build();
}

inline std::vector<uint8_t> sector_of(const std::vector<uint8_t>& image, uint32_t logical) {
    return {image.begin() + logical * 512, image.begin() + (logical + 1) * 512};
}

// Drive A recognised as the editor does it before its first pass.
inline bool recognise_drive_a() {
    disc.position.drive = 0;
    return recognise_disc() == 1;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test
