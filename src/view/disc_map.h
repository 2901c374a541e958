// The disc map page: the title on row 0, the cells of a MapGrid on rows
// 1-20 (80 a row, in reading order), the legend on rows 21 and 22, the cell
// under the cursor named on row 23 and the scale on row 24. Each mark has a
// character and a colour of its own, so the map reads on a terminal without
// colours too. Reads the disc layout; draws only, never moves the position.
#pragma once
#include <cstdint>

#include "fat/disc_layout.h"

constexpr uint16_t map_first_row = 1;
constexpr uint16_t map_rows = 20;
constexpr uint16_t map_columns = 80;
constexpr uint32_t map_page_cells = map_rows * map_columns;

struct MapView {
    MapGrid grid;
    const uint8_t* marks = nullptr;  // one MapMark per cluster (mark_clusters)
    uint32_t top = 0;                // the cell on row 1, column 0 (a row's first)
    uint32_t cursor = 0;
};

// The character and the colours of a mark on the map and in the legend.
uint16_t map_mark_cell(MapMark mark);

void draw_disc_map(const MapView& view);
// The screen row and column of a cell on show; false when it is not.
bool map_cell_place(const MapView& view, uint32_t cell, uint16_t& row, uint16_t& column);
// The cell at a screen row and column; false when none is drawn there.
bool map_cell_at(const MapView& view, uint16_t row, uint16_t column, uint32_t& cell);
