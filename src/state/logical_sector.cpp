#include "state/logical_sector.h"

#include "state/disc_state.h"
#include "state/position_steps.h"

uint32_t wide_logical_sector_of_position() {
    uint64_t sides = disc.geometry.max_side + 1u;
    uint32_t n = fit_position(sides * disc.position.track + disc.position.side);
    uint16_t per_track =
        static_cast<uint16_t>(disc.geometry.sectors_per_track - disc.geometry.first_sector + 1);
    return fit_position(uint64_t{n} * per_track + disc.position.sector -
                        disc.geometry.first_sector);
}

void go_to_logical_sector(uint32_t logical_sector) {
    uint16_t per_track = sectors_on_track();
    uint32_t per_cylinder = fit_position(uint64_t{per_track} * (disc.geometry.max_side + 1u));
    // A geometry with no sectors has no position to go to.
    if (per_track == 0 || per_cylinder == 0) return;
    logical_sector = fit_position(logical_sector);
    disc.position.track = logical_sector / per_cylinder;
    uint32_t rest = logical_sector % per_cylinder;
    disc.position.side = static_cast<uint16_t>(rest / per_track);
    disc.position.sector = static_cast<uint16_t>(rest % per_track + disc.geometry.first_sector);
}
