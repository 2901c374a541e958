// Screen output: the ConsoleCursor and ScreenAttribute, text written cell by
// cell into the text buffer, formatted output, dump lines, and the BIOS video
// calls for mode, cursor and clearing. Touches the PC only through its video
// services.
#pragma once
#include <cstdint>

struct VideoInfo {
    uint16_t* text_buffer = nullptr;
    uint16_t columns = 80;
    uint16_t mode = 3;
    uint16_t page = 0;
};

extern VideoInfo video_info;
// The working colour of every page: bright white on blue.
constexpr uint8_t working_attribute = 0x1F;

extern uint8_t screen_attribute;  // 07h at load; working_attribute after start-up
extern uint16_t console_cursor;   // low byte row, high byte column
extern char format_buffer[256];

inline uint16_t console_row() {
    return console_cursor & 0xFF;
}
inline uint16_t console_column() {
    return console_cursor >> 8;
}
inline void set_console_row_column(uint16_t row, uint16_t column) {
    console_cursor = static_cast<uint16_t>((column << 8) | (row & 0xFF));
}

// Learns the video mode, page and columns from the BIOS.
void video_init();
// Stores one cell (character and attribute) of the text buffer.
void write_cell(uint16_t column, uint16_t row, uint16_t cell);
// One character at the ConsoleCursor in the ScreenAttribute; 0Ah moves down
// and 0Dh to column 0. The cursor wraps to row 0 past the last row.
void emit_char(uint16_t c);
// emit_char, with tabs to the next multiple of 8 and 0Ah as a new line.
void put_char(uint16_t c);
// Stores `count` cells (attribute and character each) from the ConsoleCursor
// on, as emit_char would, and moves the cursor past them.
void emit_cells(const uint16_t* cells, uint16_t count);
// Formatted text (at most 255 characters) through put_char.
void screen_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Blanks the ConsoleCursor's row from the cursor on; the cursor stays.
void blank_to_eol();
// Clears the whole screen in the ScreenAttribute through the BIOS.
void bios_clear_screen();
// One BIOS video call with these registers.
void video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
// Moves the hardware cursor of the active page.
void set_hardware_cursor(uint16_t row, uint16_t column);

// Start values of the screen state (tests).
void reset_screen_state();
