// Jumps to a typed sector, track, side, cluster or logical sector, and the
// one saved position. Reads the DiscState geometry; writes only DiscState
// side, track and sector (never the drive, never the disc).
#pragma once
#include <cstdint>

// Each returns 1 when a value was accepted and the position set, 0 when the
// answer was empty (nothing changed, so the editor keeps its pass and edits).
int16_t ask_new_track();
int16_t ask_new_sector();
int16_t ask_new_side();
// Does nothing (returns 0) on a disc of hand-described format, which has no FAT.
int16_t ask_new_cluster();
int16_t ask_new_logical_sector();
// Asks side (on a two-sided disc), track and sector of a paste target; an
// empty answer keeps that part. 1 when the position named lies inside the
// volume, 0 when it does not (the position is then set all the same).
int16_t ask_paste_target();
