/*
 * Turns a logical sector number into track, side and sector by two divisions.
 */
#include "state/logical_sector.h"

#include "state/disc_state.h"
#include "state/position_steps.h"

void go_to_logical_sector(uint32_t logical_sector) {
    uint16_t per_track = sectors_on_track();
    uint32_t per_cylinder = fit_position(uint64_t{per_track} * (disc.geometry.max_side + 1u));
    // A geometry with no sectors has no position to go to.
    if (per_track == 0 || per_cylinder == 0) return;
    logical_sector = fit_position(logical_sector);
    // With 9 sectors a track, max_side 1 and first_sector 1, number 50 gives track 2, rest 14,
    // side 1, sector 6.
    disc.position.track = logical_sector / per_cylinder;
    uint32_t rest = logical_sector % per_cylinder;
    disc.position.side = static_cast<uint16_t>(rest / per_track);
    disc.position.sector = static_cast<uint16_t>(rest % per_track + disc.geometry.first_sector);
}
