/*
 * Builds a disc geometry from two selector bars and three typed numbers, and remembers it per
 * drive. run_dialog writes each answer straight into disc.geometry, but sets raw_format and stores
 * the copy only once the last is in. The number prompts share one line buffer, so an answer must
 * be used before the next is read. At a later drive prompt apply_described_format restores the
 * copy, and raw_format 1 makes recognise_disc skip the boot sector.
 */
#include "app/raw_format.h"

#include <cstddef>
#include <iterator>

#include "disc/container_format.h"
#include "editor/key_input.h"
#include "help/help.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_names.h"
#include "ui/key_wait.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

namespace {

constexpr const char* side_options[] = {" Single ", " Double "};
constexpr const char* size_options[] = {" 128 ", " 256 ", " 512 ", " 1024 ", " 2048 ", " 4096 "};
static_assert(std::size(size_options) == offered_sector_size_count, "one option per offered size");
// read_decimal_line asks again on this value, so 65535 can never be an answer.
constexpr uint16_t bad_number = 0xFFFF;
constexpr uint8_t highlight_attribute = 0x79;
constexpr uint16_t fold_to_upper = 0xDF;

// Lines are read into InputLine from its second byte, where there is room for
// 80 characters and the terminating zero.
char* const decimal_line = input_line + 1;
constexpr size_t decimal_line_capacity = sizeof input_line - 1;

// Return selects even when a key file binds it to a command, so the user can
// always leave the selector.
bool is_return(uint16_t code) {
    if (code == key_return) return true;
    // A code below command_base wraps to a large unsigned value and fails the bound check, so
    // key_table is never indexed with it.
    const uint16_t command = static_cast<uint16_t>(code - command_base);
    return command < editor_command_count && key_table[command] == key_return;
}

void show_option(const char* option, uint8_t attribute) {
    screen_attribute = attribute;
    // The carriage return leaves the cursor at the start of the row, so the next call can redraw
    // the same option in another colour.
    screen_print("%s\r", option);
    screen_attribute = working_attribute;
}

// Steps 3 to 5 of the dialog; false when an answer ended it early. A
// container's suggestions stand ready in each line.
bool ask_track_geometry(const SuggestedFormat& hint) {
    screen_print("\nNumber of tracks: ");
    type_ahead(hint.tracks, hint.known);
    const uint16_t tracks = read_decimal_line();
    disc.geometry.max_track = tracks;
    if (tracks == 0) return false;
    // Stored as the last track number, counted from 0: 80 tracks give 79.
    disc.geometry.max_track = static_cast<uint16_t>(tracks - 1);

    screen_print("\nFirst sector: ");
    type_ahead(hint.first_sector, hint.known);
    const uint16_t first = read_decimal_line();
    disc.geometry.first_sector = first;
    // A typed 0 is a valid first sector; only an empty line ends the dialog.
    if (first == 0 && decimal_line[0] == '\0') return false;

    screen_print("\nPhysical sectors per track: ");
    type_ahead(hint.sectors, hint.known);
    const uint16_t sectors = read_decimal_line();
    disc.geometry.sectors_per_track = sectors;
    if (sectors == 0) return false;
    // Holds the last sector number, not the count: 9 sectors from sector 1 give 9, from sector 0
    // give 8.
    disc.geometry.sectors_per_track =
        static_cast<uint16_t>(sectors + disc.geometry.first_sector - 1);
    return true;
}

// Matches the letters A to P that ask_drive accepts.
constexpr uint16_t drive_count = 16;

// The geometry described for each drive, while `known`.
struct DescribedFormat {
    bool known = false;
    DiscGeometry geometry;
};
DescribedFormat described[drive_count];

bool run_dialog() {
    const SuggestedFormat hint = suggested_format(disc.position.drive);
    // The option index is itself the highest side number: Single gives 0, Double gives 1.
    disc.geometry.max_side = static_cast<uint16_t>(
        select_option_from("number of sides", side_options, 2, hint.side_index));
    const int16_t size_index = select_option_from("physical sector size in bytes", size_options,
                                                  offered_sector_size_count, hint.size_index);
    disc.geometry.bytes_per_sector = offered_sector_sizes[size_index];
    if (!ask_track_geometry(hint)) return false;
    disc.status.raw_format = 1;
    if (disc.position.drive < drive_count) described[disc.position.drive] = {true, disc.geometry};
    return true;
}

}  // namespace

void raw_format_dialog() {
    run_dialog();
}

void apply_described_format(uint16_t drive) {
    // The range test comes first so that a larger drive number never indexes the table. For a
    // drive with no description the geometry is left as it was, since recognition then takes it
    // from the boot sector.
    const bool known = drive < drive_count && described[drive].known;
    disc.status.raw_format = known ? 1 : 0;
    if (known) disc.geometry = described[drive].geometry;
}

void forget_described_formats() {
    for (DescribedFormat& format : described) format = DescribedFormat{};
}

int16_t select_option(const char* title, const char* const* options, int option_count) {
    return select_option_from(title, options, option_count, 0);
}

int16_t select_option_from(const char* title, const char* const* options, int option_count,
                           int16_t first) {
    clear_screen();
    screen_print("Please select %s:\nUse ", title);
    key_name(key_table[cmd_cursor_up]);
    screen_print(" and ");
    key_name(key_table[cmd_cursor_down]);
    screen_print(" to move between options\nSelect by pressing [Return]\n\n");
    for (int i = 0; i < option_count; ++i) screen_print("%s\n\n", options[i]);

    // A starting index outside the list falls back to the first option.
    int current = first >= 0 && first < option_count ? first : 0;
    for (;;) {
        // Three heading lines and a blank one put option 0 on row 4, and each option takes two
        // rows, so option 2 is on row 8. A change to the heading text must change this sum too.
        set_console_row_column(static_cast<uint16_t>(4 + 2 * current), 0);
        show_option(options[current], highlight_attribute);
        const uint16_t code = read_command(CursorShape::hidden);
        if (is_return(code)) break;
        if (code == command_base + cmd_cursor_up) {
            show_option(options[current], working_attribute);
            // The bar wraps at both ends: up from option 0 goes to the last one, and down from the
            // last to 0.
            current = current == 0 ? option_count - 1 : current - 1;
        } else if (code == command_base + cmd_cursor_down) {
            show_option(options[current], working_attribute);
            current = current + 1 == option_count ? 0 : current + 1;
        }
    }
    clear_screen();
    return static_cast<int16_t>(current);
}

uint16_t read_decimal_line() {
    for (;;) {
        sync_hardware_cursor();
        set_text_cursor_visible(true);
        const size_t length = read_console_line(decimal_line, decimal_line_capacity);
        set_text_cursor_visible(false);
        // A typed 0 also returns 0, so a caller that must tell it from an empty line looks at
        // decimal_line, as ask_track_geometry does for the first sector.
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
    // Keys typed before the question appeared must not answer it.
    drop_pending_keys();
    // Clearing bit 0x20 turns y (0x79) into Y (0x59), so either case accepts.
    const uint16_t key = wait_for_key(Clicks::ignored) & fold_to_upper;
    if (key != 'Y') return 0;
    emit_char('Y');
    // On 1 the drive loop runs recognise_disc again, this time with raw_format set.
    return run_dialog() ? 1 : 0;
}
