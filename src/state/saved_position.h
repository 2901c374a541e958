// The one saved position: side, track and sector put aside while a command
// moves over the disc, and put back after. Reads and writes only those three
// DiscState fields.
#pragma once
#include <cstdint>

struct SavedPosition {
    uint16_t side = 0;
    uint32_t track = 0;
    uint16_t sector = 0;
};
extern SavedPosition saved_position;

// Copies the DiscState side, track and sector into saved_position.
void save_position();
// Puts the saved side, track and sector back into DiscState.
void restore_position();
// Puts saved_position back to its start value (start-up and tests).
void reset_saved_position();
