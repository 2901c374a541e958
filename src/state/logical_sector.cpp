#include "state/logical_sector.h"

#include "state/disc_state.h"

uint16_t logical_sector_of_position() {
    uint16_t sides = static_cast<uint16_t>(disc.max_side + 1);
    // Unsigned products: 16-bit operands promote to int, whose overflow is undefined.
    uint16_t n = static_cast<uint16_t>(sides * unsigned{disc.track} + disc.side);
    uint16_t per_track = static_cast<uint16_t>(disc.sectors_per_track - disc.first_sector + 1);
    return static_cast<uint16_t>(n * unsigned{per_track} + disc.sector - disc.first_sector);
}

void go_to_logical_sector(uint16_t logical_sector) {
    uint16_t per_track = sectors_on_track();
    // Unsigned: 16-bit operands promote to int, whose overflow is undefined.
    uint16_t per_cylinder = static_cast<uint16_t>(per_track * (disc.max_side + 1u));
    // A geometry with no sectors has no position to go to.
    if (per_track == 0 || per_cylinder == 0) return;
    disc.track = static_cast<uint16_t>(logical_sector / per_cylinder);
    uint16_t rest = static_cast<uint16_t>(logical_sector % per_cylinder);
    disc.side = static_cast<uint16_t>(rest / per_track);
    disc.sector = static_cast<uint16_t>(rest % per_track + disc.first_sector);
}
