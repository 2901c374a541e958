/*
 * Draws the two status rows and, while printing, notes which columns each field took and which
 * commands its left and right clicks stand for. The draw and the click lookup share that one
 * table, so a click is answered by what the last draw put on screen. Row 1 is printed before row
 * 2, and clicks on these rows match nothing until a draw has filled the table.
 */
#include "view/wide_status.h"

#include <cstdio>
#include <cstring>

#include "disc/sector_access.h"
#include "fat/entry_decode.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "state/logical_sector.h"
#include "ui/screen_helpers.h"

namespace {

// Both column bounds are inclusive. A zeroed entry has row 0, so no click on row 1 or 2 can match
// it.
struct WideField {
    uint16_t row, first_column, last_column;
    int left_command, right_command;
};

// The fields as last drawn; widths follow the numbers printed.
constexpr int field_count = 7;
WideField fields[field_count];

// Prints `text` at the cursor as field `index` of `row` and returns the
// column after it.
uint16_t print_field(int index, uint16_t row, uint16_t column, const char* text, int left,
                     int right) {
    screen_print("%s", text);
    const int length = static_cast<int>(std::strlen(text));
    // The text must not be empty, or the last column would fall before the first. "Drive: A" at
    // column 0 is 8 characters long: it covers columns 0 to 7 and 8 is returned.
    fields[index] = {row, column, static_cast<uint16_t>(column + length - 1), left, right};
    return static_cast<uint16_t>(column + length);
}

// The two blanks belong to no field, so a click between fields gives no command.
uint16_t print_gap(uint16_t column) {
    screen_print("  ");
    return static_cast<uint16_t>(column + 2);
}

// Expects the cursor at column 0 of row 1, because `column` is counted from the text lengths and
// not read back from the screen.
void draw_position_row() {
    char text[40];
    uint16_t column = 0;
    std::snprintf(text, sizeof text, "Drive: %c", 'A' + disc.position.drive);
    column = print_gap(print_field(0, 1, column, text, cmd_finish_edit, cmd_finish_edit));
    std::snprintf(text, sizeof text, "Side: %d", disc.position.side);
    column = print_gap(print_field(1, 1, column, text, cmd_cycle_sides, cmd_cycle_sides));
    std::snprintf(text, sizeof text, "Track: %05X", static_cast<unsigned>(disc.position.track));
    column = print_gap(print_field(2, 1, column, text, cmd_next_track, cmd_previous_track));
    std::snprintf(text, sizeof text, "Sector: %02X", disc.position.sector);
    column = print_gap(print_field(3, 1, column, text, cmd_next_sector, cmd_previous_sector));
    std::snprintf(text, sizeof text, "Logical sector: %08X",
                  static_cast<unsigned>(logical_sector_of_position()));
    print_field(4, 1, column, text, cmd_next_sector, cmd_previous_sector);
    clear_to_end_of_line();
}

// "Cluster: " with 7 digits on FAT32 and 4 otherwise, stars where there is
// no cluster.
void draw_cluster_row() {
    set_console_row_column(2, 0);
    const int digits = cluster_digits(disc_fat_width());
    // Must be set before the marker test below, which picks the form of the row from it.
    disc.position.cluster = cluster_of_position(logical_sector_of_position());
    char text[40];
    if (disc.position.cluster == cluster_marker()) {
        // The precision cuts the seven stars to the digit count, so four digits give "****".
        std::snprintf(text, sizeof text, "Cluster: %.*s", digits, "*******");
        print_field(5, 2, 0, text, cmd_next_cluster, cmd_previous_cluster);
        // Without this, the name's columns from an earlier draw would still answer clicks.
        fields[6] = {};
        show_damage_mark("  ");
    } else {
        std::snprintf(text, sizeof text, "Cluster: %0*X", digits,
                      static_cast<unsigned>(disc.position.cluster));
        uint16_t column =
            print_gap(print_field(5, 2, 0, text, cmd_next_cluster, cmd_previous_cluster));
        screen_print("Filename: ");
        show_cluster_owner(disc.position.cluster);
        show_damage_mark("  ");
        // The field is a fixed 22 columns: 10 for "Filename: " and 12 for a name such as "OWNER
        // .TXT". After a 4-digit cluster it covers columns 15 to 36.
        fields[6] = {2, column, static_cast<uint16_t>(column + 21), cmd_named_file, cmd_named_file};
    }
    clear_to_end_of_line();
    screen_print("\n");
}

}  // namespace

void draw_wide_status_rows() {
    set_console_row_column(1, 0);
    draw_position_row();
    draw_cluster_row();
}

int wide_status_command(uint16_t row, uint16_t column, uint16_t button) {
    for (const WideField& field : fields) {
        if (field.row != row || column < field.first_column || column > field.last_column) continue;
        return button == 0 ? field.left_command : field.right_command;
    }
    return -1;
}
