#include "editor/key_input.h"

#include <cstring>

#include "app/disc_state.h"
#include "editor/screen_helpers.h"
#include "editor/sector_view.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

const uint8_t default_key_table[editor_command_count] = {
    0xCB, 0xCD, 0xC8, 0xD0,  // cursor left, right, up, down
    0xC9, 0xD1, 0xD2, 0xD3,  // PgUp, PgDn, Ins, Del
    0x9F, 0x94, 0xA6,        // Alt-S, Alt-T, Alt-L
    0xA1, 0xA2, 0xB1,        // Alt-F, Alt-G, Alt-N
    0x91, 0x99, 0xC7, 0xCF,  // Alt-W, Alt-P, Home, End
    0x09, 0x1B, 0xAE,        // Tab, Esc, Alt-C
    0x3E, 0x3C, 0x06, 0x93,  // >, <, Ctrl-F, Alt-R
    0xB2, 0x92, 0x96, 0x90,  // Alt-M, Alt-E, Alt-U, Alt-Q
};

uint8_t key_table[editor_command_count];
char key_file_name[82];

namespace {

constexpr uint16_t key_return = 0x0D;
constexpr uint16_t key_escape = 0x1B;
constexpr uint16_t key_f1 = 0xBB;
constexpr uint16_t key_alt_h = 0xA3;
constexpr uint16_t key_question = 0x3F;

// A field of the status line and the commands a click on it stands for.
struct StatusField {
    uint16_t first_column, last_column;
    int left_command, right_command;
    bool dos_only;
};

constexpr StatusField status_fields[] = {
    {0, 7, cmd_finish_edit, cmd_finish_edit, false},
    {10, 16, cmd_cycle_sides, cmd_cycle_sides, false},
    {19, 28, cmd_next_track, cmd_previous_track, false},
    {31, 40, cmd_next_sector, cmd_previous_sector, false},
    {43, 62, cmd_next_sector, cmd_previous_sector, true},
    {65, 77, cmd_next_cluster, cmd_previous_cluster, true},
};

// Press query of the mouse driver: presses of `button` since the last query;
// mouse_regs then holds the position of the last one.
uint16_t button_presses(uint16_t button) {
    mouse_regs.ax = 5;
    mouse_regs.bx = button;
    mouse_call(&mouse_regs);
    return mouse_regs.bx;
}

uint16_t status_line_click(uint16_t button, uint16_t column) {
    for (const StatusField& field : status_fields) {
        if (column < field.first_column || column > field.last_column) continue;
        if (field.dos_only && disc.dos_format != 1) continue;
        return key_table[button == 0 ? field.left_command : field.right_command];
    }
    return 0;
}

bool is_dump_row(uint16_t row) {
    const uint16_t last_row = disc.bytes_per_sector > 128 ? 18 : 10;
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
    if (row == 0 && column >= 65 && column <= 68) return key_f1;
    if (row == 1) {
        if (uint16_t key = status_line_click(button, column)) return key;
    }
    if (row == 2 && disc.dos_format == 1 && column < 21) return key_table[cmd_named_file];
    if (disc.bytes_per_sector > 256 && row == 19 && column < 14)
        return key_table[cmd_cycle_sections];
    if (is_dump_row(row)) {
        if (uint16_t code = pane_click(row, column)) return code;
    }
    sound_bell();
    return 0;
}

uint16_t read_editor_key() {
    if (!mouse_present) return read_key_raw();
    for (;;) {
        for (uint16_t button = 0; button < 2; ++button) {
            if (button_presses(button) == 0) continue;
            if (uint16_t r = map_pointer_click(button)) return r;
        }
        if (key_ready()) return read_key_raw();
    }
}

uint16_t read_command(uint16_t show_block) {
    sync_hardware_cursor();
    if (show_block) set_text_cursor_visible(1);
    const uint16_t key = read_editor_key();
    set_text_cursor_visible(0);
    for (int n = 0; n < editor_command_count; ++n)
        if (key_table[n] == key) return static_cast<uint16_t>(command_base + n);
    if (key == key_f1 || key == key_alt_h || key == key_question) return command_help;
    return key;
}

uint16_t wait_for_key(uint16_t mouse_mapped) {
    sync_hardware_cursor();
    uint16_t key = 0;
    if (mouse_mapped == 0 || !mouse_present) {
        key = read_key_raw();
    } else {
        while (key == 0) {
            if (button_presses(0) != 0)
                key = key_return;
            else if (button_presses(1) != 0)
                key = key_escape;
            else if (key_ready())
                key = read_key_raw();
        }
    }
    set_text_cursor_visible(0);
    return key;
}

uint16_t key_pressed() {
    if (!input_may_be_waiting()) return 0;
    if (mouse_present && (button_presses(0) != 0 || button_presses(1) != 0)) return 1;
    if (key_ready()) {
        read_key_raw();
        return 1;
    }
    return 0;
}

void reset_key_input_state() {
    std::memcpy(key_table, default_key_table, sizeof key_table);
    std::strcpy(key_file_name, "KEYS.MRV");
}

namespace {
// The built-in bindings and the default name hold from program load on.
const bool key_input_loaded = (reset_key_input_state(), true);
}  // namespace
