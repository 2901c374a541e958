#include "disc/raw_format.h"

#include <cstddef>

#include "app/disc_state.h"
#include "editor/key_input.h"
#include "editor/screen_helpers.h"
#include "help/help.h"
#include "navigate/prompt.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr const char* side_options[] = {" Single ", " Double "};
constexpr const char* size_options[] = {" 256 ", " 512 ", " 1024 "};
constexpr uint16_t key_return = 0x0D;
constexpr uint16_t bad_number = 0xFFFF;
constexpr uint8_t highlight_attribute = 0x79;
constexpr uint8_t normal_attribute = 0x1F;
constexpr uint16_t fold_to_upper = 0xDF;

// Lines are read into InputLine from its second byte, where there is room for
// 80 characters and the terminating zero.
char* const decimal_line = input_line + 1;
constexpr size_t decimal_line_capacity = sizeof input_line - 1;

// Return selects even when a key file binds it to a command, so the user can
// always leave the selector.
bool is_return(uint16_t code) {
    if (code == key_return) return true;
    const uint16_t command = static_cast<uint16_t>(code - command_base);
    return command < editor_command_count && key_table[command] == key_return;
}

void show_option(const char* option, uint8_t attribute) {
    screen_attribute = attribute;
    screen_print("%s\r", option);
    screen_attribute = normal_attribute;
}

// Steps 3 to 5 of the dialog; false when an answer ended it early.
bool ask_track_geometry() {
    screen_print("\nNumber of tracks: ");
    const uint16_t tracks = read_decimal_line();
    disc.max_track = tracks;
    if (tracks == 0) return false;
    disc.max_track = static_cast<uint16_t>(tracks - 1);

    screen_print("\nFirst sector: ");
    const uint16_t first = read_decimal_line();
    disc.first_sector = first;
    // A typed 0 is a valid first sector; only an empty line ends the dialog.
    if (first == 0 && decimal_line[0] == '\0') return false;

    screen_print("\nPhysical sectors per track: ");
    const uint16_t sectors = read_decimal_line();
    disc.sectors_per_track = sectors;
    if (sectors == 0) return false;
    disc.sectors_per_track = static_cast<uint16_t>(sectors + disc.first_sector - 1);
    return true;
}

bool run_dialog() {
    disc.max_side = static_cast<uint16_t>(select_option("number of sides", side_options, 2));
    const int16_t size_index = select_option("physical sector size in bytes", size_options, 3);
    disc.bytes_per_sector = static_cast<uint16_t>(256 << size_index);
    if (!ask_track_geometry()) return false;
    disc.raw_format = 1;
    return true;
}

}  // namespace

void raw_format_dialog() {
    run_dialog();
}

int16_t select_option(const char* title, const char* const* options, int option_count) {
    clear_screen();
    screen_print("Please select %s:\nUse ", title);
    key_name(key_table[cmd_cursor_up]);
    screen_print(" and ");
    key_name(key_table[cmd_cursor_down]);
    screen_print(" to move between options\nSelect by pressing [Return]\n\n");
    for (int i = 0; i < option_count; ++i) screen_print("%s\n\n", options[i]);

    int current = 0;
    for (;;) {
        set_console_row_column(static_cast<uint16_t>(4 + 2 * current), 0);
        show_option(options[current], highlight_attribute);
        const uint16_t code = read_command(0);
        if (is_return(code)) break;
        if (code == command_base + cmd_cursor_up) {
            show_option(options[current], normal_attribute);
            current = current == 0 ? option_count - 1 : current - 1;
        } else if (code == command_base + cmd_cursor_down) {
            show_option(options[current], normal_attribute);
            current = current + 1 == option_count ? 0 : current + 1;
        }
    }
    clear_screen();
    return static_cast<int16_t>(current);
}

uint16_t read_decimal_line() {
    for (;;) {
        sync_hardware_cursor();
        set_text_cursor_visible(1);
        const size_t length = read_console_line(decimal_line, decimal_line_capacity);
        set_text_cursor_visible(0);
        if (length == 0) return 0;
        // A line that did not fit is bad: its cut prefix must not pass as the number.
        const uint16_t value =
            length < decimal_line_capacity ? parse_decimal(decimal_line) : bad_number;
        if (value != bad_number) return value;
        screen_print("%s is a bad number! Please try again: ", decimal_line);
    }
}

int16_t offer_raw_format_dialog() {
    screen_print("\nDescribe the format of this disc by hand (Y/N)? ");
    drop_pending_keys();
    const uint16_t key = wait_for_key(0) & fold_to_upper;
    if (key != 'Y') return 0;
    emit_char('Y');
    return run_dialog() ? 1 : 0;
}
