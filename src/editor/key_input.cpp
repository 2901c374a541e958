#include "editor/key_input.h"

#include <cstring>

#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "ui/key_wait.h"
#include "ui/screen_helpers.h"
#include "view/sector_view.h"
#include "view/status_line.h"

namespace {

bool is_dump_row(uint16_t row) {
    const uint16_t last_row = disc.geometry.bytes_per_sector > 128 ? 18 : 10;
    return row >= first_dump_row && row <= last_row;
}

uint16_t pane_click(uint16_t row, uint16_t column) {
    if (column >= first_ascii_column && column <= first_ascii_column + 15) {
        set_console_row_column(row, column);
        return click_ascii_pane;
    }
    if (column >= first_hex_column && column <= first_hex_column + 46 &&
        (column - first_hex_column) % 3 != 2) {
        set_console_row_column(row, column);
        return click_hex_pane;
    }
    return 0;
}

}  // namespace

uint16_t map_pointer_click(uint16_t button) {
    const uint16_t row = mouse_regs.dx / 8;
    const uint16_t column = mouse_regs.cx / 8;
    if (uint16_t key = status_line_key_at(row, column, button)) return key;
    if (disc.geometry.bytes_per_sector > 256 && row == 19 && column < 14)
        return key_table[cmd_cycle_sections];
    if (is_dump_row(row)) {
        if (uint16_t code = pane_click(row, column)) return code;
    }
    sound_bell();
    return 0;
}

namespace {

// The key of the sector paging command the wheel stands for, or 0.
uint16_t wheel_key() {
    const int16_t steps = mouse_wheel_steps();
    if (steps == 0) return 0;
    return key_table[steps < 0 ? cmd_previous_sector : cmd_next_sector];
}

// A key, and whether it was text (pasted or typed as a character).
uint16_t read_key_noting_text(bool& text) {
    const uint16_t key = read_key_raw();
    text = key_was_text() != 0;
    return key;
}

// A key, or idle_work_done; without a mouse.
uint16_t read_key_doing_idle_work(bool& text) {
    if (work_until_key() == IdleEnd::work_done) return idle_work_done;
    return read_key_noting_text(text);
}

// A key, a click, in the sector view (`wheel_pages`) a wheel step, or
// idle_work_done; `text` tells a key that is text.
uint16_t read_pointer_or_key(bool wheel_pages, bool& text) {
    text = false;
    if (!mouse_present) return read_key_doing_idle_work(text);
    // Only a turn made while the view waits pages it.
    if (wheel_pages) mouse_wheel_steps();
    for (;;) {
        if (work_while_idle() == IdleEnd::work_done) return idle_work_done;
        for (uint16_t button = 0; button < 2; ++button) {
            if (button_presses(button) == 0) continue;
            if (uint16_t r = map_pointer_click(button)) return r;
        }
        if (wheel_pages) {
            if (uint16_t key = wheel_key()) return key;
        }
        if (peek_key()) return read_key_noting_text(text);
    }
}

}  // namespace

uint16_t read_command(CursorShape cursor) {
    sync_hardware_cursor();
    if (cursor == CursorShape::block) set_text_cursor_visible(true);
    bool text = false;
    const uint16_t key = read_pointer_or_key(cursor == CursorShape::block, text);
    set_text_cursor_visible(false);
    if (key == idle_work_done) return key;
    // Text (pasted, or a character the terminal sent as such) is data,
    // whatever Alt-key shares its code.
    if (text) return key;
    for (int n = 0; n < command_count; ++n)
        if (key_table[n] == key) return static_cast<uint16_t>(command_base + n);
    if (key == key_f1 || key == key_alt_h || key == key_question) return command_help;
    return key;
}

void reset_key_input_state() {
    reset_key_table();
    std::strcpy(key_file_name, default_key_file_name);
}

namespace {
// The built-in bindings and the default name hold from program load on.
const bool key_input_loaded = (reset_key_input_state(), true);
}  // namespace
