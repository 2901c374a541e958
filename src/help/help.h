// The three help pages (commands with the keys bound to them now, and the
// disc statistics). Reads the KeyTable and
// DiscState; changes neither, and never touches the disc.
#pragma once
#include <cstdint>

// Shows page 1 and moves between the pages until the user leaves; the last
// page stays on the screen for the caller to clear.
void show_help();
