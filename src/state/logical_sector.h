// Logical sector numbers and DiscState positions, both ways. Reads the
// DiscState geometry; go_to_logical_sector writes only side, track and
// sector. Reads nothing from the disc.
#pragma once
#include <cstdint>

#include "state/disc_state.h"

// The logical sector number of the DiscState position (sides change faster
// than tracks): 32-bit on a wide disc, else its low 16 bits, the wrap every
// small disc always had. A scan asks for it several times a sector, so it is
// inline and one sum for both layouts (32-bit steps wrap as the whole sum's
// low bits do).
inline uint32_t logical_sector_of_position() {
    const uint32_t n = (disc.geometry.max_side + 1u) * disc.position.track + disc.position.side;
    const uint32_t sum = n * sectors_on_track() + disc.position.sector - disc.geometry.first_sector;
    return disc.geometry.wide != 0 ? sum : sum & 0xFFFF;
}
// Sets side, track and sector to the logical sector; a geometry with no
// sectors leaves the position alone.
void go_to_logical_sector(uint32_t logical_sector);
