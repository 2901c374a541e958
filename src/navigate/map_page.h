// The disc map as a page of its own: it opens on the cell of the sector on
// show at the scale that fits the whole volume, the cursor keys move over
// the cells (the wheel a row at a time), + and - zoom between one cell a
// cluster and the whole volume, and Return or a left click goes to a cell's
// first sector. Reads the
// DirectoryMemoryCopy; writes only DiscState side, track and sector.
#pragma once
#include <cstdint>

// 1 when it went to a cell (the position set), 0 when left with Esc or a
// right click, or when memory ran out (after telling); nothing moved then.
int16_t show_disc_map();
// Releases the marks a page left (start-up and tests).
void reset_map_page();
