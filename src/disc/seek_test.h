// The seek test: one sector read on tracks taken alternately from both ends,
// with a progress line. Changes DiscState track and the SectorBuffer while it
// runs and puts the position back at the end.
#pragma once
#include <cstdint>

void run_seek_test();
// Shows the track on the progress line and reads the sector at track `track`
// with the current side and sector; a failed read is reported.
void seek_one_track(uint32_t track);
