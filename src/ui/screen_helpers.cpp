/*
 * Sets the cursor shape, clears the screen or a line and erases a character, with the console
 * cursor as the shared position. Clearing hides the mouse pointer first and shows it again after.
 */
#include "ui/screen_helpers.h"

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr uint16_t set_cursor_shape = 0x0100;
constexpr uint16_t set_border_colour = 0x0B00;
constexpr uint16_t block_cursor = 0x0007;
constexpr uint16_t no_cursor = 0x0F0F;
constexpr uint16_t underline_cursor = 0x0607;
constexpr uint16_t last_row = 24;

}  // namespace

void sync_hardware_cursor() {
    set_hardware_cursor(console_row(), console_column());
}

void set_text_cursor_visible(bool visible) {
    video_bios(set_cursor_shape, 0, visible ? block_cursor : no_cursor, 0);
}

void restore_screen() {
    video_bios(set_cursor_shape, 0, underline_cursor, 0);
    // Set before clear_screen, which takes the border colour from its high four bits: 07h gives 0.
    screen_attribute = 0x07;
    clear_screen();
}

void clear_screen() {
    mouse_hide();
    video_bios(set_border_colour, static_cast<uint16_t>(screen_attribute >> 4), 0, 0);
    bios_clear_screen();
    console_cursor = 0;
    mouse_show();
}

void clear_to_end_of_line() {
    mouse_hide();
    blank_to_eol();
    mouse_show();
}

void erase_previous_char() {
    uint16_t row = console_row();
    uint16_t column = console_column();
    // From column 0 the step goes to the end of the row above, and from row 0 to row 24.
    if (column == 0) {
        column = static_cast<uint16_t>(video_info.columns - 1);
        row = row == 0 ? last_row : static_cast<uint16_t>(row - 1);
    } else {
        --column;
    }
    set_console_row_column(row, column);
    emit_char(' ');
    // Back onto the blank, so that the next character lands there.
    set_console_row_column(row, column);
    sync_hardware_cursor();
}
