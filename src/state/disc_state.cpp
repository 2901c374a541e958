#include "state/disc_state.h"

#include <cstring>

DiscState disc;
uint8_t sector_buffer[sector_buffer_size];

// A sector shows in sections of 256 bytes; one of 128 or 256 is one section.
uint16_t section_count() {
    if (disc.geometry.bytes_per_sector < 512) return 1;
    return static_cast<uint16_t>(disc.geometry.bytes_per_sector / 256);
}

void reset_disc_state() {
    disc = DiscState{};
    std::memset(sector_buffer, 0, sizeof sector_buffer);
}
