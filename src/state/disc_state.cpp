#include "state/disc_state.h"

#include <cstring>

DiscState disc;
uint8_t sector_buffer[sector_buffer_size];

uint16_t sectors_on_track() {
    return static_cast<uint16_t>(disc.geometry.sectors_per_track - disc.geometry.first_sector + 1);
}

uint32_t fit_position(uint64_t value) {
    return disc.geometry.wide != 0 ? static_cast<uint32_t>(value)
                                   : static_cast<uint32_t>(value & 0xFFFF);
}

uint32_t cluster_marker() {
    return disc.fat.fat_bits == 32 ? no_fat32_cluster : no_cluster;
}

uint16_t section_count() {
    if (disc.geometry.bytes_per_sector < 512) return 1;
    if (disc.geometry.bytes_per_sector == 1024) return 4;
    return 2;
}

void reset_disc_state() {
    disc = DiscState{};
    std::memset(sector_buffer, 0, sizeof sector_buffer);
}
