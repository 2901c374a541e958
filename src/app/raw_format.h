// The dialog that describes a disc of non-DOS format by hand: sides, sector
// size, tracks, first sector and sectors per track. Writes only the DiscState
// geometry and raw_format, and InputLine; never reads the disc.
#pragma once
#include <cstdint>

// Runs the whole dialog; raw_format is 1 afterwards only when all five
// answers were given.
void raw_format_dialog();
// A highlighted bar over the options, moved with the keys of "move cursor
// up" and "move cursor down" and chosen with Return. Returns the index.
int16_t select_option(const char* title, const char* const* options, int option_count);
// The same with the bar on option `first` to begin with.
int16_t select_option_from(const char* title, const char* const* options, int option_count,
                           int16_t first);
// A decimal line from the console (asked again until empty or a number);
// 0 for an empty line.
uint16_t read_decimal_line();

// Asked by the drive loop after a disc whose boot sector was read was refused
// as unrecognised: offers the dialog (Y/N) and returns 1 when the user
// described the disc (raw_format set), 0 otherwise.
int16_t offer_raw_format_dialog();
