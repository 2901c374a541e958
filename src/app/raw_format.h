// The dialog that describes a disc of non-DOS format by hand: sides, sector
// size, tracks, first sector and sectors per track, and the format described
// for each drive. Writes only the DiscState geometry and raw_format, and
// InputLine; never reads the disc.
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

// A format described by hand belongs to the drive it was described for: at
// the drive prompt, the chosen drive gets its own described format back (the
// geometry and raw_format 1), and any other drive none (raw_format 0).
void apply_described_format(uint16_t drive);
// Forgets every drive's described format (start-up and tests).
void forget_described_formats();
