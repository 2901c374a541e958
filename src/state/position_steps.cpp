#include "state/position_steps.h"

#include "state/disc_state.h"

void step_to_next_sector() {
    ++disc.sector;
    if (disc.sector > disc.sectors_per_track) {
        disc.sector = disc.first_sector;
        step_to_next_track();
    }
}

void step_to_previous_sector() {
    if (disc.sector == disc.first_sector) {
        disc.sector = disc.sectors_per_track;
        step_to_previous_track();
    } else {
        --disc.sector;
    }
}

void step_to_next_track() {
    if (disc.max_side != 0) {
        ++disc.side;
        if (disc.side <= disc.max_side) return;
        disc.side = 0;
    }
    disc.track = disc.track >= disc.max_track ? 0 : static_cast<uint16_t>(disc.track + 1);
}

void step_to_previous_track() {
    if (disc.max_side != 0) {
        if (disc.side > 0) {
            --disc.side;
            return;
        }
        disc.side = disc.max_side;
    }
    disc.track = disc.track > 0 ? static_cast<uint16_t>(disc.track - 1) : disc.max_track;
}
