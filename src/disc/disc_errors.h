// Names of disc status codes and the report of a failed transfer on the
// message rows. Reads DiscState last_disc_error; changes no DiscState field.
#pragma once
#include <cstdint>

// The name of the error in the high byte of a transfer status.
const char* disc_status_name(uint16_t transfer_status);
// The transfer that failed.
enum class Transfer { read, write };

// Reports the last failed transfer on the message rows and waits for a key.
// Returns that key (a left button press gives Return, a right one Esc); most
// callers ignore it.
uint16_t report_disc_error(Transfer transfer);
