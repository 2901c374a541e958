#include "state/disc_state.h"

#include <cstring>

DiscState disc;
uint8_t sector_buffer[sector_buffer_size];

uint16_t section_count() {
    if (disc.geometry.bytes_per_sector < 512) return 1;
    if (disc.geometry.bytes_per_sector == 1024) return 4;
    return 2;
}

void reset_disc_state() {
    disc = DiscState{};
    std::memset(sector_buffer, 0, sizeof sector_buffer);
}
