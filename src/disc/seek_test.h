// The seek test: one sector read on tracks taken alternately from both ends,
// with a progress line. Changes DiscState track and the SectorBuffer while it
// runs and puts the position back at the end.
#pragma once
#include <cstdint>

void run_seek_test();
