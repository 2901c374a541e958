// The seek test: one sector read on tracks taken alternately from both ends,
// with a progress line. Changes DiscState track and the SectorBuffer while it
// runs and puts the position back at the end.
#pragma once
#include <cstdint>

// Runs the test until it ends or a key is pressed, then waits for a key.
void run_seek_test();
