// Logical sector numbers and DiscState positions, both ways. Reads the
// DiscState geometry; go_to_logical_sector writes only side, track and
// sector. Reads nothing from the disc.
#pragma once
#include <cstdint>

#include "state/disc_state.h"

// The logical sector number of a wide disc's position.
uint32_t wide_logical_sector_of_position();

// The logical sector number of the DiscState position (sides change faster
// than tracks). A scan asks for it several times a sector, so the small
// disc's arithmetic is inline: 16-bit, wrapping as it always did (the low
// 16 bits of the wide sum, computed without 64-bit steps).
inline uint32_t logical_sector_of_position() {
    if (disc.geometry.wide != 0) return wide_logical_sector_of_position();
    const uint32_t per_track = sectors_on_track();
    const uint32_t n = (disc.geometry.max_side + 1u) * disc.position.track + disc.position.side;
    return (n * per_track + disc.position.sector - disc.geometry.first_sector) & 0xFFFF;
}
// Sets side, track and sector to the logical sector; a geometry with no
// sectors leaves the position alone.
void go_to_logical_sector(uint32_t logical_sector);
