// The status line: rows 1 and 2 on the small and the wide layout, and the
// mouse's "Help" label on the title row. One table of fields gives both the
// text and the columns a click on each field answers to. What a draw shows
// apart from its numbers is gathered first and the text is printed from that
// alone, so the digits-only update of a scan compares exactly what is on
// show. Reads DiscState, the ClusterMap and the damaged
// sectors; sets only DiscState `cluster`.
#pragma once
#include <cstdint>

// Draws the status line for the DiscState position (writing only the digits
// that changed while the rest is still on screen as last drawn) and leaves
// the cursor on row 3, column 0, in the working colours. Runs for every
// sector of a scan: array lookups only.
void draw_status_line();

// The key a click of `button` (0 left, 1 right) at `row` and `column` stands
// for on the status line or its "Help" label, or 0 when it is on no field.
uint16_t status_line_key_at(uint16_t row, uint16_t column, uint16_t button);

// Whole draws of rows 1 and 2 since the last reset: over a scan or paging,
// only a change of what is shown apart from the numbers makes one.
uint32_t status_line_whole_draws();

// Forgets what was drawn (the next draw is a whole one) and the count.
void reset_status_line();
