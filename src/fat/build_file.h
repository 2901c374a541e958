// Build a file: sectors or whole clusters appended to an output file that
// stays open between uses, and cut to the rebuilt file's size on T
// (trim_to_size.h). Owns the output file and its name; reads the
// SectorBuffer and DiscState (moving the position only for a cluster, and
// putting it back). Never writes to the disc.
#pragma once
#include <cstdint>

// The whole command. 0 when the dialog ended normally; -1 when the name was
// refused, the file could not be opened, a sector could not be read or
// written, or the close failed. On -1 it has already told the user what
// failed.
int16_t build_file();
// Flushes and closes the output file if one is open (every way out).
void close_output_file();
// Closes the output file and forgets its names (start-up and tests).
void reset_build_file();
