// Jumps to a typed sector, track, side, cluster or logical sector, and the
// one saved position. Reads the DiscState geometry; writes only DiscState
// side, track and sector (never the drive, never the disc).
#pragma once
#include <cstdint>

struct SavedPosition {
    uint16_t side = 0;
    uint32_t track = 0;
    uint16_t sector = 0;
};
extern SavedPosition saved_position;

// Each returns 1 when a value was accepted and the position set, 0 when the
// answer was empty (nothing changed, so the editor keeps its pass and edits).
int16_t ask_new_track();
int16_t ask_new_sector();
int16_t ask_new_side();
// Does nothing (returns 0) on a disc of hand-described format, which has no FAT.
int16_t ask_new_cluster();
int16_t ask_new_logical_sector();
void save_position();
void restore_position();
