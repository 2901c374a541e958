// go_to_logical_sector: the inverse of logical_sector_of_position. Sets only
// DiscState side, track and sector; reads nothing.
#include "app/disc_state.h"
#include "fat/fat_table.h"

void go_to_logical_sector(uint32_t logical_sector) {
    uint16_t per_track = sectors_on_track();
    uint32_t per_cylinder = fit_position(uint64_t{per_track} * (disc.max_side + 1u));
    // A geometry with no sectors has no position to go to.
    if (per_track == 0 || per_cylinder == 0) return;
    logical_sector = fit_position(logical_sector);
    disc.track = logical_sector / per_cylinder;
    uint32_t rest = logical_sector % per_cylinder;
    disc.side = static_cast<uint16_t>(rest / per_track);
    disc.sector = static_cast<uint16_t>(rest % per_track + disc.first_sector);
}
