// The dialog that describes a disc of non-DOS format by hand.
#pragma once
#include <cstdint>

void raw_format_dialog();
int16_t select_option(const char* title, const char* const* options, int option_count);
uint16_t read_decimal_line();

// Asked by the drive loop after a disc whose boot sector was read was refused
// as unrecognised: offers the dialog (Y/N) and returns 1 when the user
// described the disc (raw_format set), 0 otherwise.
int16_t offer_raw_format_dialog();
