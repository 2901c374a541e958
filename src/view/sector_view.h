// The sector view: title, status line, dump of one section, cursor cells and
// the two-cell repaint of an edit. Reads DiscState; writes the SectorBuffer
// only for an edit; never moves the position or reads the disc.
#pragma once
#include <cstdint>

#include "view/status_line.h"  // draw_status_line, which the header draws

// Where the dump stands on the screen: its first row, and the first columns
// of the hexadecimal digits and of the ASCII characters (byte j of a line at
// 6 + 3j and 55 + j).
constexpr uint16_t first_dump_row = 3;
constexpr uint16_t first_hex_column = 6;
constexpr uint16_t first_ascii_column = 55;

// The colours of the title row (row 0), which the marks beside the title
// share.
constexpr uint8_t title_attribute = 0x3C;

// Bytes of a section that exist: 128 on 128-byte sectors, else 256.
uint16_t section_bytes();
// The next and the previous offset in the section, wrapping round.
void advance_offset(uint16_t& offset);
void retreat_offset(uint16_t& offset);
// One dump row at the ConsoleCursor: the offset, 16 bytes in hexadecimal and
// as characters, from byte `offset` of the section on show.
void print_dump_line(uint16_t offset);

// The title row and status line; the whole view; the edit cursor on the cell
// of `offset` (nibble 0 or 1 in pane 0, hexadecimal; pane 1, characters).
void draw_header();
void draw_sector_view();
void place_edit_cursor(uint16_t offset, uint16_t nibble, uint16_t pane);
// A typed character or hexadecimal digit stored at `offset` with both of its
// cells repainted; a digit moves on one nibble.
void store_ascii_byte(uint16_t key, uint16_t offset);
void store_hex_digit(uint16_t digit, uint16_t& offset, uint16_t& nibble);
