// Build a file: sectors or whole clusters appended to an output file that
// stays open between uses.
#pragma once
#include <cstdint>

// The whole command. On -1 it has already told the user what failed.
int16_t build_file();
int16_t write_to_output_file(uint16_t key);
void clear_dialog_lines();
// Flushes and closes the output file if one is open (every way out).
void close_output_file();
