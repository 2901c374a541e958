#include "navigate/map_page.h"

#include "fat/disc_layout.h"
#include "fat/fat_table.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"
#include "view/disc_map.h"

namespace {

constexpr uint16_t key_home = 0xC7, key_up = 0xC8, key_page_up = 0xC9, key_left = 0xCB,
                   key_right = 0xCD, key_end = 0xCF, key_down = 0xD0, key_page_down = 0xD1;
// What a left click on a cell stands for: the cell chosen.
constexpr uint16_t clicked_cell = 0xFFFF;

// The marks of the page on show, one a cluster.
uint8_t* page_marks = nullptr;

struct MapPage {
    MapView view;
    uint32_t whole_scale = 1;  // clusters per cell that show the whole volume
    // The sector the cursor stands for: the one on show until the cursor
    // moves, then the first of its cell. A zoom keeps the cursor on it, so
    // zooming out and back in returns to the same cell.
    uint32_t anchor_sector = 0;
};

// Puts the view at `clusters_per_cell`, the cursor on the anchor's cell.
void set_scale(MapPage& page, uint32_t clusters_per_cell) {
    page.view.grid = map_grid(clusters_per_cell);
    page.view.cursor = cell_of_sector(page.view.grid, page.anchor_sector);
}

// The scales run 1, 2, 4 ... clusters a cell, then the one that shows the
// whole volume: the next finer one, and the next coarser one.
uint32_t finer_scale(uint32_t now) {
    uint32_t power = 1;
    while (power * 2 < now) power *= 2;
    return power;
}

uint32_t coarser_scale(uint32_t now, uint32_t whole) {
    return now >= whole / 2 ? whole : now * 2;
}

void zoom(MapPage& page, bool in) {
    const uint32_t now = page.view.grid.clusters_per_cell;
    const uint32_t next = in ? finer_scale(now) : coarser_scale(now, page.whole_scale);
    if (next != now) set_scale(page, next);
}

// Moves the cursor by `cells`, stopping at the first and the last cell.
void move_cursor(MapPage& page, int64_t cells) {
    const int64_t last = int64_t{page.view.grid.cell_count()} - 1;
    const int64_t target = int64_t{page.view.cursor} + cells;
    page.view.cursor = static_cast<uint32_t>(target < 0 ? 0 : target > last ? last : target);
    page.anchor_sector = cell_run(page.view.grid, page.view.cursor).first_sector;
}

// The first row on show follows the cursor, a row at a time, and never
// leaves rows of the page empty that cells before it could fill.
void scroll_to_cursor(MapView& view) {
    const uint32_t row_start = view.cursor - view.cursor % map_columns;
    if (view.cursor < view.top) view.top = row_start;
    if (view.cursor >= view.top + map_page_cells)
        view.top = row_start - (map_rows - 1) * map_columns;
    const uint64_t rows = (uint64_t{view.grid.cell_count()} + map_columns - 1) / map_columns;
    const uint64_t last_top = rows > map_rows ? (rows - map_rows) * map_columns : 0;
    if (view.top > last_top) view.top = static_cast<uint32_t>(last_top);
}

// A typed key, a left click on a cell (clicked_cell, with `cell` set), Esc
// for a right click, or a row up or down for a turn of the wheel; a click off
// the cells rings the bell.
uint16_t read_map_input(const MapView& view, uint32_t& cell) {
    for (;;) {
        if (mouse_present && button_presses(0) != 0) {
            if (map_cell_at(view, mouse_regs.dx / 8, mouse_regs.cx / 8, cell)) return clicked_cell;
            sound_bell();
        }
        if (mouse_present && button_presses(1) != 0) return key_escape;
        if (const int16_t steps = mouse_present ? mouse_wheel_steps() : 0)
            return steps < 0 ? key_up : key_down;
        if (peek_key()) {
            const uint16_t key = read_key_raw();
            if (!key_was_pasted()) return key;
        }
    }
}

void place_cursor(const MapView& view) {
    uint16_t row = 0, column = 0;
    if (!map_cell_place(view, view.cursor, row, column)) return;
    set_console_row_column(row, column);
    sync_hardware_cursor();
    set_text_cursor_visible(true);
}

// How far each moving key takes the cursor, in cells (Home and End as far
// as the first and the last cell).
struct MoveKey {
    uint16_t key;
    int64_t cells;
};

constexpr int64_t to_an_end = int64_t{1} << 40;  // more cells than any map has
constexpr MoveKey move_keys[] = {
    {key_left, -1},
    {key_right, 1},
    {key_up, -int64_t{map_columns}},
    {key_down, map_columns},
    {key_page_up, -int64_t{map_page_cells}},
    {key_page_down, map_page_cells},
    {key_home, -to_an_end},
    {key_end, to_an_end},
};

// A key that moves or zooms; any other does nothing.
void take_key(MapPage& page, uint16_t key) {
    for (const MoveKey& move : move_keys)
        if (move.key == key) move_cursor(page, move.cells);
    if (key == '+' || key == '=') zoom(page, true);
    if (key == '-') zoom(page, false);
}

// Runs the page until the user leaves: 1 after going to a cell.
int16_t run_map_page(MapPage& page) {
    for (;;) {
        scroll_to_cursor(page.view);
        draw_disc_map(page.view);
        place_cursor(page.view);
        uint32_t cell = page.view.cursor;
        const uint16_t key = read_map_input(page.view, cell);
        set_text_cursor_visible(false);
        if (key == key_escape) return 0;
        if (key == clicked_cell || key == key_return) {
            go_to_logical_sector(cell_run(page.view.grid, cell).first_sector);
            return 1;
        }
        take_key(page, key);
    }
}

}  // namespace

int16_t show_disc_map() {
    if (!has_cluster_map()) return 0;
    // A page left by Ctrl-Break never released its marks: the next one does.
    release_block(page_marks);
    page_marks = static_cast<uint8_t*>(allocate_block(disc.fat.cluster_limit));
    if (page_marks == nullptr) {
        clear_message_rows();
        press_a_key("Out of memory!", KeyRequest::next_line);
        clear_message_rows();
        return 0;
    }
    const uint32_t sector = logical_sector_of_position();
    mark_clusters(cluster_of_position(sector), page_marks);
    MapPage page;
    page.whole_scale = whole_volume_scale(map_page_cells);
    page.view.marks = page_marks;
    page.anchor_sector = sector;
    set_scale(page, page.whole_scale);
    clear_screen();
    if (mouse_present) mouse_wheel_steps();  // only turns made on the page move it
    const int16_t moved = run_map_page(page);
    release_block(page_marks);
    page_marks = nullptr;
    return moved;
}

void reset_map_page() {
    release_block(page_marks);
    page_marks = nullptr;
}
