// The status line: rows 1 and 2 on the small and the wide layout, and the
// mouse's "Help" label on the title row. One table of fields gives both the
// text and the columns a click on each field answers to. What a draw shows
// apart from its numbers is gathered first (StatusShown) and the text is
// printed from that alone, so the digits-only update of a scan compares
// exactly what is on show. Reads DiscState, the ClusterMap and the damaged
// sectors; sets only DiscState `cluster`.
#pragma once
#include <cstdint>

#include "ui/status_cells.h"

// Everything the status line shows apart from the digits of its numbers. Two
// draws with equal StatusShown differ only in those digits.
struct StatusShown {
    uint8_t drive = 0, dos_format = 0;
    uint8_t wide = 0;            // 1: the wide layout of rows 1 and 2
    uint8_t help_label = 0;      // 1: the mouse's "Help" on the title row
    uint8_t cluster_digits = 0;  // 0: no cluster part
    uint8_t cluster_shown = 0;   // 1: a cluster number, else asterisks
    uint8_t unreadable = 0;      // 1: a sector the damaged sectors name
    uint8_t directory = 0;       // "  <DIR>" after the owner
    uint8_t root_chain = 0;      // "(root directory)": the FAT32 root's chain
    uint8_t cross_linked = 0;    // "EARLIER and LATER"
    // The owner's name bytes as stored (E5h first: deleted), and a
    // cross-linked cluster's first owner; zeros for none (a stored name is
    // never zeros).
    char owner[11] = {};
    char earlier_owner[11] = {};
};

// Draws the status line for the DiscState position (writing only the digits
// that changed while the rest is still on screen as last drawn) and leaves
// the cursor on row 3, column 0, in the working colours. Runs for every
// sector of a scan: array lookups only.
void draw_status_line();

// What the status line would show now, and its numbers (StatusNumber order);
// sets DiscState `cluster`.
StatusShown describe_status_line(uint32_t (&numbers)[status_number_count]);

// The key a click of `button` (0 left, 1 right) at `row` and `column` stands
// for on the status line or its "Help" label, or 0 when it is on no field.
uint16_t status_line_key_at(uint16_t row, uint16_t column, uint16_t button);

// Whole draws of rows 1 and 2 since the last reset: over a scan or paging,
// only a change of what is shown apart from the numbers makes one.
uint32_t status_line_whole_draws();

// Forgets what was drawn (the next draw is a whole one) and the count.
void reset_status_line();
