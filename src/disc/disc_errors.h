// Names of disc status codes and the report of a failed transfer on the
// message rows. Reads DiscState last_disc_error; changes no DiscState field.
#pragma once
#include <cstdint>

const char* disc_status_name(uint16_t transfer_status);
// kind 0: a failed read, kind 1: a failed write. Returns the key that ended the wait
// (a left button press gives Return, a right one Esc); most callers ignore it.
uint16_t report_disc_error(int kind);
