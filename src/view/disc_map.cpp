/*
 * Paints a whole map page from a MapView and converts between cell numbers and screen positions.
 * The page is drawn from the top down, each part placing the cursor on its own row, so no part
 * relies on where the last one ended. Map and legend both take their cells from one style table,
 * which keeps them in agreement. The two conversions are inverses for cells on show and use the
 * same row and column arithmetic as the drawing.
 */
#include "view/disc_map.h"

#include <cstddef>

#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/screen_helpers.h"
#include "view/sector_view.h"

namespace {

constexpr uint8_t page_attribute = 0x1F;
constexpr uint8_t cell_info_attribute = 0x1B;
constexpr uint8_t empty_cell = 0x10;
constexpr uint16_t legend_row = 21;
constexpr uint16_t cell_info_row = 23;
constexpr uint16_t scale_row = 24;

struct MarkStyle {
    char glyph;
    uint8_t attribute;
    const char* label;
};

// By MapMark, in its order.
constexpr MarkStyle mark_styles[map_mark_count] = {
    {'-', 0x18, "past the last cluster"},
    {'.', 0x17, "free"},
    {'F', 0x1D, "FAT"},
    {'R', 0x1E, "root directory"},
    {'B', 0x1F, "boot and reserved"},
    {'#', 0x1A, "file"},
    {'D', 0x1B, "directory"},
    {'?', 0x1C, "deleted, recoverable"},
    {'@', 0x2F, "this file"},
    {'!', 0x4F, "cross-linked"},
    {'X', 0x70, "bad"},
};

// A terminal without colours tells the marks apart by their characters.
constexpr bool glyphs_differ() {
    for (int a = 0; a < map_mark_count; ++a)
        for (int b = a + 1; b < map_mark_count; ++b)
            if (mark_styles[a].glyph == mark_styles[b].glyph) return false;
    return true;
}
static_assert(glyphs_differ(), "one character for each mark");

// The legend's two rows, in the order they name the marks.
constexpr MapMark legend_first_row[] = {MapMark::boot,      MapMark::fat,  MapMark::root,
                                        MapMark::directory, MapMark::file, MapMark::current_file};
// With glyphs, labels and gaps each legend row takes 78 of the 80 columns; a longer label must
// still fit in the two left.
constexpr MapMark legend_second_row[] = {MapMark::free, MapMark::deleted, MapMark::cross_linked,
                                         MapMark::bad, MapMark::unused};

// The cast to uint8_t keeps a negative char from spilling sign bits into the attribute byte.
uint16_t cell(uint8_t attribute, char c) {
    return static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(c));
}

// The cursor's cell: the mark's colours swapped, never blinking.
uint16_t cursor_cell(uint16_t shown) {
    const uint8_t attribute = static_cast<uint8_t>(shown >> 8);
    // 1Ah (light green on blue) becomes 21h (blue on green): the mask drops bit 7, which the
    // bright foreground's bit lands on.
    const uint8_t swapped = static_cast<uint8_t>((attribute << 4 | attribute >> 4) & 0x7F);
    return static_cast<uint16_t>(swapped << 8 | (shown & 0xFF));
}

void draw_title() {
    set_console_row_column(0, 0);
    screen_attribute = title_attribute;
    clear_to_end_of_line();
    // Cluster numbers start at 2, so a limit of 2849 is shown as 2847 clusters.
    screen_print(
        "DISC MAP  Drive: %c  %s  %u clusters of %u bytes", 'A' + disc.position.drive,
        volume_kind_name(disc.fat.kind), static_cast<unsigned>(disc.fat.cluster_limit - 2),
        static_cast<unsigned>(disc.fat.sectors_per_cluster * disc.geometry.bytes_per_sector));
    if (disc.fat.fat_in_use != 0) screen_print("  FAT %u in use", disc.fat.fat_in_use + 1u);
}

void draw_cells(const MapView& view) {
    const uint32_t count = view.grid.cell_count();
    for (uint16_t row = 0; row < map_rows; ++row) {
        uint16_t cells[map_columns];
        for (uint16_t column = 0; column < map_columns; ++column) {
            const uint32_t at = view.top + row * map_columns + column;
            // Cells past the grid's end are blanked without asking for a mark, so the last page
            // can be partly filled.
            cells[column] = at < count ? map_mark_cell(cell_mark(view.grid, at, view.marks))
                                       : cell(empty_cell, ' ');
            if (at == view.cursor) cells[column] = cursor_cell(cells[column]);
        }
        set_console_row_column(static_cast<uint16_t>(map_first_row + row), 0);
        emit_cells(cells, map_columns);
    }
}

template <size_t count>
void draw_legend_row(uint16_t row, const MapMark (&marks)[count]) {
    set_console_row_column(row, 0);
    screen_attribute = page_attribute;
    clear_to_end_of_line();
    for (size_t k = 0; k < count; ++k) {
        const uint16_t shown = map_mark_cell(marks[k]);
        // The gap goes before each mark but the first, so the row has no trailing gap.
        if (k != 0) screen_print("  ");
        emit_cells(&shown, 1);
        screen_print(" %s", mark_styles[static_cast<int>(marks[k])].label);
    }
}

void draw_cell_info(const MapView& view) {
    char text[map_columns + 1];
    describe_cell(view.grid, view.cursor, view.marks, text, sizeof text);
    set_console_row_column(cell_info_row, 0);
    screen_attribute = cell_info_attribute;
    clear_to_end_of_line();
    // Printed through "%s" so that a percent sign in the description is not taken as a format.
    screen_print("%s", text);
}

void draw_scale(const MapView& view) {
    set_console_row_column(scale_row, 0);
    screen_attribute = page_attribute;
    clear_to_end_of_line();
    const unsigned clusters = view.grid.clusters_per_cell;
    screen_print("1 cell = %u cluster%s", clusters, clusters == 1 ? "" : "s");
    // Even a ten-digit count ends at column 27, clear of this text, which itself ends at column 77
    // and so does not wrap off the row.
    set_console_row_column(scale_row, 36);
    screen_print("Arrows move  +/- zoom  Return go  Esc back");
}

}  // namespace

// The mark indexes the table directly and must be below map_mark_count.
uint16_t map_mark_cell(MapMark mark) {
    const MarkStyle& style = mark_styles[static_cast<int>(mark)];
    return cell(style.attribute, style.glyph);
}

void draw_disc_map(const MapView& view) {
    draw_title();
    draw_cells(view);
    draw_legend_row(legend_row, legend_first_row);
    draw_legend_row(legend_row + 1, legend_second_row);
    draw_cell_info(view);
    draw_scale(view);
}

bool map_cell_place(const MapView& view, uint32_t cell, uint16_t& row, uint16_t& column) {
    // The test against `top` comes first because the unsigned subtraction would wrap for a cell
    // above the page. On false, `row` and `column` are left unset.
    if (cell < view.top || cell - view.top >= map_page_cells || cell >= view.grid.cell_count())
        return false;
    // With top 160, cell 245 is 85 cells into the page: row 2, column 5.
    row = static_cast<uint16_t>(map_first_row + (cell - view.top) / map_columns);
    column = static_cast<uint16_t>((cell - view.top) % map_columns);
    return true;
}

bool map_cell_at(const MapView& view, uint16_t row, uint16_t column, uint32_t& cell) {
    // Rows above the map are refused before map_first_row is subtracted.
    if (row < map_first_row || row >= map_first_row + map_rows || column >= map_columns)
        return false;
    // Summed in 64 bits so that a large `top` cannot wrap to a low cell number and pass the next
    // test. Row 2, column 5 with top 160 gives 160 + 80 + 5 = 245.
    const uint64_t at = view.top + uint64_t{map_columns} * (row - map_first_row) + column;
    if (at >= view.grid.cell_count()) return false;
    cell = static_cast<uint32_t>(at);
    return true;
}
