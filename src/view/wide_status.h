// The status rows of a wide disc (more than 65,535 sectors, or FAT32): row 1
// the position with an 8-digit logical sector, row 2 the cluster and its
// owner, and the mouse fields that follow those columns. Reads DiscState and
// the DirectoryMemoryCopy; sets only DiscState `cluster`.
#pragma once
#include <cstdint>

// Prints rows 1 and 2 from column 0 and leaves the cursor on row 3.
void draw_wide_status_rows();
// The editor command a click of `button` (0 left, 1 right) at row 1 or 2,
// `column` stands for, or -1 for none.
int wide_status_command(uint16_t row, uint16_t column, uint16_t button);
