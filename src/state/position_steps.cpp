#include "state/position_steps.h"

#include "state/disc_state.h"

bool bounded_by_volume() {
    uint64_t per_cylinder = uint64_t{sectors_on_track()} * (disc.geometry.max_side + 1u);
    return disc.status.dos_format == 1 && disc.geometry.logical_sectors != 0 &&
           per_cylinder <= disc.geometry.logical_sectors;
}

namespace {

// Only the last track can hold sectors past the volume's end, so the count
// is taken there alone (this runs for every sector a scan steps over).
bool beyond_volume() {
    if (disc.position.track < disc.geometry.max_track) return false;
    return !inside_volume(disc.position.side, disc.position.track, disc.position.sector);
}

void advance_track() {
    if (disc.geometry.max_side != 0) {
        ++disc.position.side;
        if (disc.position.side <= disc.geometry.max_side) return;
        disc.position.side = 0;
    }
    disc.position.track =
        disc.position.track >= disc.geometry.max_track ? 0 : fit_position(disc.position.track + 1u);
}

void retreat_track() {
    if (disc.geometry.max_side != 0) {
        if (disc.position.side > 0) {
            --disc.position.side;
            return;
        }
        disc.position.side = disc.geometry.max_side;
    }
    disc.position.track =
        disc.position.track > 0 ? disc.position.track - 1 : disc.geometry.max_track;
}

}  // namespace

bool inside_volume(uint16_t side, uint32_t track, uint16_t sector) {
    if (!bounded_by_volume()) return true;
    // Counted without any wrap, so that a track past the last one never
    // passes for a sector inside the volume.
    uint64_t sector_on_track = uint64_t{sector} - disc.geometry.first_sector;
    uint64_t index = (uint64_t{track} * (disc.geometry.max_side + 1u) + side) * sectors_on_track() +
                     sector_on_track;
    return index < disc.geometry.logical_sectors;
}

void step_to_next_sector() {
    ++disc.position.sector;
    if (disc.position.sector > disc.geometry.sectors_per_track) {
        disc.position.sector = disc.geometry.first_sector;
        advance_track();
    }
    // Past the volume's last sector the step wraps to its first.
    if (beyond_volume()) {
        disc.position.side = 0;
        disc.position.track = 0;
        disc.position.sector = disc.geometry.first_sector;
    }
}

void step_to_previous_sector() {
    if (disc.position.sector == disc.geometry.first_sector) {
        disc.position.sector = disc.geometry.sectors_per_track;
        retreat_track();
    } else {
        --disc.position.sector;
    }
    if (beyond_volume()) {
        uint32_t last = disc.geometry.logical_sectors - 1;
        uint16_t per_track = sectors_on_track();
        uint32_t per_cylinder = per_track * (disc.geometry.max_side + 1u);
        if (per_track == 0 || per_cylinder == 0) return;
        disc.position.track = last / per_cylinder;
        disc.position.side = static_cast<uint16_t>(last % per_cylinder / per_track);
        disc.position.sector = static_cast<uint16_t>(last % per_track + disc.geometry.first_sector);
    }
}

void step_to_next_track() {
    advance_track();
    if (beyond_volume()) {
        disc.position.side = 0;
        disc.position.track = 0;
    }
}

void step_to_previous_track() {
    retreat_track();
    // Into the partial last cylinder: back to the last track holding this sector.
    for (uint32_t k = 0; beyond_volume() && k <= 2u * disc.geometry.max_side + 1; ++k)
        retreat_track();
}
