// The comparison of the disc on show with another drive: which drive, how
// many logical sectors the two have in common, and that drive's copy of the
// sector on show. Reads nothing; search fills it, view draws from it.
#pragma once
#include <cstdint>

#include "state/disc_state.h"

struct Comparison {
    uint16_t on = 0;           // 1 while the disc on show is compared
    uint16_t shown_drive = 0;  // the drive on show when the comparison was asked
    uint16_t other_drive = 0;
    uint32_t sectors = 0;         // logical sectors compared: those of the shorter drive
    uint16_t other_loaded = 0;    // 1 when other_sector holds the sector on show
    uint16_t other_readable = 0;  // 0 when the other drive could not read it
    uint8_t other_sector[sector_buffer_size] = {};
};

extern Comparison comparison;

// 1 while the disc on show is compared and the other drive's copy of the
// sector on show is loaded.
inline bool comparing_sector() {
    return comparison.on == 1 && comparison.shown_drive == disc.position.drive &&
           comparison.other_loaded == 1;
}

// Whether byte `index` of the sector on show differs from the other drive's
// copy (never while no copy is loaded).
inline bool byte_differs(uint32_t index) {
    return comparing_sector() && comparison.other_readable == 1 &&
           sector_buffer[index % sector_buffer_size] !=
               comparison.other_sector[index % sector_buffer_size];
}

// Ends the comparison.
void reset_comparison();
