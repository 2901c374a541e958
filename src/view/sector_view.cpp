#include "view/sector_view.h"

#include "platform/screen.h"
#include "state/comparison.h"
#include "state/disc_state.h"
#include "ui/screen_helpers.h"
#include "view/status_line.h"

// The dump character of value at the ConsoleCursor.
static void show_byte_char(uint16_t value);

namespace {

constexpr uint8_t section_attribute = 0x1B;
constexpr uint8_t offset_attribute = 0x1E;
constexpr uint8_t ascii_attribute = 0x17;
// A byte that differs from the compared drive's copy, in both panes.
constexpr uint8_t differing_attribute = 0x4F;
constexpr uint16_t dump_line_cells = 4 + 1 + 16 * 3 + 2 + 16;

// "FAT 2" stands in columns 44-48, clear of marks after the title and of
// the Help label.
constexpr uint16_t fat_copy_mark_column = 44;

// Byte of the SectorBuffer under `offset` of the section on show.
uint8_t& section_byte(uint16_t offset) {
    return sector_buffer[(disc.position.view_section * 256u + offset) % sector_buffer_size];
}

// The colours of byte `index` of the sector in the hexadecimal and the ASCII
// pane: their own while it differs from the compared drive's copy.
uint8_t hex_attribute_of(uint32_t index) {
    return byte_differs(index) ? differing_attribute : working_attribute;
}
uint8_t ascii_attribute_of(uint32_t index) {
    return byte_differs(index) ? differing_attribute : ascii_attribute;
}

// The character the dump shows for a byte: its low seven bits, with a dot
// for the control characters and DEL.
uint16_t dump_char(uint16_t value) {
    const uint16_t c = value & 0x7F;
    return c == 0x7F || c < 0x20 ? '.' : c;
}

// The FAT copy the collection reads, on the title row, when not the first.
void draw_fat_copy_mark() {
    if (disc.status.dos_format != 1 || disc.fat.fat_in_use == 0) return;
    set_console_row_column(0, fat_copy_mark_column);
    screen_print("FAT %u", disc.fat.fat_in_use + 1u);
}

}  // namespace

uint16_t section_bytes() {
    return disc.geometry.bytes_per_sector == 128 ? 128 : 256;
}

void advance_offset(uint16_t& offset) {
    offset = static_cast<uint16_t>((offset + 1) % section_bytes());
}

void retreat_offset(uint16_t& offset) {
    offset = static_cast<uint16_t>((offset + section_bytes() - 1) % section_bytes());
}

void print_dump_line(uint16_t offset) {
    const uint16_t p = static_cast<uint16_t>(disc.position.view_section * 256 + offset);
    // The mask keeps a stray section or offset inside the buffer.
    auto byte_at = [p](int j) { return sector_buffer[(p + j) & (sector_buffer_size - 1)]; };
    auto cell = [](uint8_t attribute, uint16_t c) {
        return static_cast<uint16_t>(attribute << 8 | (c & 0xFF));
    };
    auto hex = [](unsigned digit) {
        return static_cast<uint16_t>("0123456789ABCDEF"[digit & 0xF]);
    };
    // Offset, the 16 bytes in hexadecimal and their characters, built as one
    // run of cells and stored at once.
    uint16_t cells[dump_line_cells];
    for (int k = 0; k < 4; ++k) cells[k] = cell(offset_attribute, hex(p >> (12 - 4 * k)));
    cells[4] = cell(offset_attribute, ' ');
    for (int j = 0; j < 16; ++j) {
        cells[5 + 3 * j] = cell(working_attribute, ' ');
        const uint8_t hex_colour = hex_attribute_of(p + j);
        cells[6 + 3 * j] = cell(hex_colour, hex(byte_at(j) >> 4));
        cells[7 + 3 * j] = cell(hex_colour, hex(byte_at(j)));
        cells[55 + j] = cell(ascii_attribute_of(p + j), dump_char(byte_at(j)));
    }
    cells[53] = cell(working_attribute, ' ');
    cells[54] = cell(working_attribute, ' ');
    emit_cells(cells, dump_line_cells);
    screen_attribute = ascii_attribute;
    put_char(0x0A);
}

void draw_header() {
    console_cursor = 0;
    screen_attribute = title_attribute;
    clear_to_end_of_line();
    screen_print("MS-DOS DISC SECTOR EDITOR");
    draw_fat_copy_mark();
    draw_status_line();
}

void draw_sector_view() {
    draw_header();
    const uint16_t lines = disc.geometry.bytes_per_sector == 128 ? 8 : 16;
    for (uint16_t line = 0; line < lines; ++line) print_dump_line(static_cast<uint16_t>(16 * line));
    if (disc.geometry.bytes_per_sector > 256) {
        clear_to_end_of_line();
        screen_attribute = section_attribute;
        screen_print("SECTION %d OF %d", disc.position.view_section + 1, section_count());
    }
    screen_attribute = working_attribute;
}

void place_edit_cursor(uint16_t offset, uint16_t nibble, uint16_t pane) {
    const uint16_t row = static_cast<uint16_t>(first_dump_row + offset / 16);
    const uint16_t column =
        pane == 0 ? static_cast<uint16_t>(first_hex_column + 3 * (offset % 16) + nibble)
                  : static_cast<uint16_t>(first_ascii_column + offset % 16);
    set_console_row_column(row, column);
    sync_hardware_cursor();
}

void show_byte_char(uint16_t value) {
    emit_char(dump_char(value));
}

void store_ascii_byte(uint16_t key, uint16_t offset) {
    section_byte(offset) = static_cast<uint8_t>(key);
    const uint32_t index = disc.position.view_section * 256u + offset;
    screen_attribute = ascii_attribute_of(index);
    show_byte_char(key);
    screen_attribute = hex_attribute_of(index);
    place_edit_cursor(offset, 0, 0);
    screen_print("%02X", key & 0xFF);
}

void store_hex_digit(uint16_t digit, uint16_t& offset, uint16_t& nibble) {
    const uint16_t value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    uint8_t& byte = section_byte(offset);
    if (nibble == 0)
        byte = static_cast<uint8_t>((byte & 0x0F) + 16 * value);
    else
        byte = static_cast<uint8_t>((byte & 0xF0) + value);
    const uint32_t index = disc.position.view_section * 256u + offset;
    if (comparing_sector()) {
        // Both digits take the byte's new colour.
        place_edit_cursor(offset, 0, 0);
        screen_attribute = hex_attribute_of(index);
        screen_print("%02X", byte);
    } else {
        screen_attribute = working_attribute;
        screen_print("%1X", value);
    }
    place_edit_cursor(offset, 0, 1);
    screen_attribute = ascii_attribute_of(index);
    show_byte_char(byte);
    screen_attribute = working_attribute;
    if (nibble == 1) advance_offset(offset);
    nibble ^= 1;
}
