// The seek test: one sector read on tracks taken alternately from both ends.
#pragma once
#include <cstdint>

void run_seek_test();
void seek_one_track(uint16_t track);
