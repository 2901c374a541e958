// Jumps to a typed sector, track, side, cluster or logical sector, and the
// one saved position.
#pragma once
#include <cstdint>

struct SavedPosition {
    uint16_t side = 0, track = 0, sector = 0;
};
extern SavedPosition saved_position;

void ask_new_track();
void ask_new_sector();
void ask_new_side();
void ask_new_cluster();
void ask_new_logical_sector();
void save_position();
void restore_position();
