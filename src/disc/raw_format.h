// The dialog that describes a disc of non-DOS format by hand.
#pragma once
#include <cstdint>

void raw_format_dialog();
int16_t select_option(const char* title, const char* const* options, int option_count);
uint16_t read_decimal_line();
