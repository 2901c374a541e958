// go_to_logical_sector: the inverse of logical_sector_of_position. Sets only
// DiscState side, track and sector; reads nothing.
#include "app/disc_state.h"
#include "fat/fat_table.h"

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
