/*
 * Paints the editor's screen for the sector in the SectorBuffer and stores the user's edits there.
 * A full draw runs from the title through the status line to the dump, each step starting at the
 * ConsoleCursor and in the colour the one before left. The status line is repainted whole only
 * when status_cells cannot update its digits in place. An edit changes one byte in memory, then
 * repaints that byte in both panes, so callers must place the cursor on the edited cell first and
 * again afterwards.
 */
#include "editor/sector_view.h"

#include "app/disc_state.h"
#include "editor/command_loop.h"
#include "editor/screen_helpers.h"
#include "editor/status_cells.h"
#include "fat/file_navigation.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr uint8_t title_attribute = 0x3C;
constexpr uint8_t help_label_attribute = 0x39;
constexpr uint8_t status_attribute = 0x1B;
constexpr uint8_t hex_attribute = 0x1F;
constexpr uint8_t ascii_attribute = 0x17;

constexpr uint16_t help_label_column = 65;

// Byte of the SectorBuffer under `offset` of the section on show.
uint8_t& section_byte(uint16_t offset) {
    // Section 1, offset 0x10 gives byte 272; the remainder keeps the index inside the buffer.
    return sector_buffer[(disc.view_section * 256u + offset) % sector_buffer_size];
}

// The layout and numbers the status line is to show now.
StatusLayout current_status(uint32_t (&numbers)[status_number_count]) {
    StatusLayout layout;
    layout.drive = disc.drive;
    layout.dos_format = disc.dos_format;
    layout.mouse = mouse_present;
    numbers[side_number] = disc.side;
    numbers[track_number] = disc.track;
    numbers[sector_number] = disc.sector;
    if (disc.dos_format == 1) describe_cluster_status(layout, numbers);
    return layout;
}

void draw_whole_status_line() {
    // Old cell positions go first, because the prints below note new ones: each number's cursor is
    // saved before printing, so that a later update can find its digits.
    status_cells.forget();
    if (mouse_present) {
        set_console_row_column(0, help_label_column);
        screen_attribute = help_label_attribute;
        const uint16_t before = console_cursor;
        screen_print("Help");
        status_cells.note_row_0_cells(before);
    }
    set_console_row_column(1, 0);
    screen_attribute = status_attribute;
    screen_print("Drive: %c  Side: ", 'A' + disc.drive);
    uint16_t before = console_cursor;
    screen_print("%d", disc.side);
    status_cells.note_number(side_number, before, disc.side);
    screen_print("  Track: ");
    before = console_cursor;
    screen_print("%03X", disc.track);
    status_cells.note_number(track_number, before, disc.track);
    screen_print("  Sector: ");
    before = console_cursor;
    screen_print("%02X", disc.sector);
    status_cells.note_number(sector_number, before, disc.sector);
    if (disc.dos_format == 1) {
        show_cluster_status();
    } else {
        // A four-digit track pushes the line right; blank what a longer line left.
        clear_to_end_of_line();
        screen_print("\n\n");
    }
}

}  // namespace

void draw_header() {
    console_cursor = 0;
    screen_attribute = title_attribute;
    clear_to_end_of_line();
    screen_print("MS-DOS DISC SECTOR EDITOR");
    draw_status_line();
}

// Over a long scan only the numbers change, and only their digits are
// written; the cells come out exactly as a whole redraw leaves them.
void draw_status_line() {
    // Zeroed because current_status has the cluster numbers filled in only when dos_format is 1.
    uint32_t numbers[status_number_count] = {};
    const StatusLayout layout = current_status(numbers);
    if (status_cells.update(layout, numbers)) {
        mouse_show();  // as the blanking of the line's end leaves the pointer
    } else {
        draw_whole_status_line();
        status_cells.keep(layout);
    }
    // Both paths end here, in the colour and at the row where draw_sector_view starts its dump
    // lines.
    screen_attribute = hex_attribute;
    set_console_row_column(first_dump_row, 0);
}

void draw_sector_view() {
    draw_header();
    const uint16_t lines = disc.bytes_per_sector == 128 ? 8 : 16;
    for (uint16_t line = 0; line < lines; ++line) print_dump_line(static_cast<uint16_t>(16 * line));
    if (disc.bytes_per_sector > 256) {
        clear_to_end_of_line();
        screen_attribute = status_attribute;
        // With one-digit numbers this fills columns 0 to 13, the width map_pointer_click accepts
        // as a click that cycles sections.
        screen_print("SECTION %d OF %d", disc.view_section + 1, section_count());
    }
    screen_attribute = hex_attribute;
}

// A hex cell takes three columns: offset 0x25, nibble 1 lands two rows down and 3 * 5 + 1 = 16
// columns into the hex pane.
void place_edit_cursor(uint16_t offset, uint16_t nibble, uint16_t pane) {
    const uint16_t row = static_cast<uint16_t>(first_dump_row + offset / 16);
    const uint16_t column =
        pane == 0 ? static_cast<uint16_t>(first_hex_column + 3 * (offset % 16) + nibble)
                  : static_cast<uint16_t>(first_ascii_column + offset % 16);
    set_console_row_column(row, column);
    sync_hardware_cursor();
}

void show_byte_char(uint16_t value) {
    // Bit 7 is dropped for display only: 0xC1 shows as A, 0x8A becomes 0x0A and shows as a dot.
    uint16_t c = value & 0x7F;
    if (c == 0x7F || c < 0x20) c = '.';
    emit_char(c);
}

// Leaves `offset` alone, unlike store_hex_digit; the caller advances it.
void store_ascii_byte(uint16_t key, uint16_t offset) {
    section_byte(offset) = static_cast<uint8_t>(key);
    screen_attribute = ascii_attribute;
    show_byte_char(key);
    screen_attribute = hex_attribute;
    place_edit_cursor(offset, 0, 0);
    screen_print("%02X", key & 0xFF);
}

void store_hex_digit(uint16_t digit, uint16_t& offset, uint16_t& nibble) {
    screen_attribute = hex_attribute;
    // Takes 0-9 and upper-case A-F only; a lower-case a would give 42.
    const uint16_t value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    screen_print("%1X", value);
    uint8_t& byte = section_byte(offset);
    // With byte 0x3C and digit A, nibble 0 gives 0xAC and nibble 1 gives 0x3A.
    if (nibble == 0)
        byte = static_cast<uint8_t>((byte & 0x0F) + 16 * value);
    else
        byte = static_cast<uint8_t>((byte & 0xF0) + value);
    place_edit_cursor(offset, 0, 1);
    screen_attribute = ascii_attribute;
    show_byte_char(byte);
    screen_attribute = hex_attribute;
    // Moves on only after the low digit, and after the repaint, which still needs the old offset.
    if (nibble == 1) advance_offset(offset);
    nibble ^= 1;
}
