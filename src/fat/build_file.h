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
// Appends the current sector (S) or the whole current cluster (C).
int16_t write_to_output_file(uint16_t key);
void clear_dialog_lines();
// Flushes and closes the output file if one is open (every way out).
void close_output_file();

// The host's name for a typed name: CP437 bytes become UTF-8. Returns the
// length written, or -1 for a name with a control byte (or one too long for
// the capacity).
int16_t host_file_name(const char* typed, char* host, uint16_t capacity);
