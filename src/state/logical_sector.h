// Logical sector numbers and DiscState positions, both ways. Reads the
// DiscState geometry; go_to_logical_sector writes only side, track and
// sector. Reads nothing from the disc.
#pragma once
#include <cstdint>

// The logical sector number of the DiscState position (sides change faster
// than tracks).
uint32_t logical_sector_of_position();
// Sets side, track and sector to the logical sector; a geometry with no
// sectors leaves the position alone.
void go_to_logical_sector(uint32_t logical_sector);
