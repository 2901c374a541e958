// The three help pages (commands with the keys bound to them now, and the
// disc statistics). Reads the KeyTable and
// DiscState; changes neither, and never touches the disc.
#pragma once
#include <cstdint>

// Shows page 1 and moves between the pages until the user leaves; the last
// page stays on the screen for the caller to clear.
void show_help();
// The FAT copy differences page. 0 nothing shown (a message told why), 1 the
// position moved to a chosen cluster, 2 the page was left with Esc (either
// way the screen must be drawn again).
int16_t show_fat_differences();
// The files on damaged sectors page; results as show_fat_differences.
int16_t show_damaged_files();
