// The status line's cells as it last drew them, so that a redraw which only
// changes its numbers (sector, logical sector, cluster) writes just their
// digits. Reads and writes cells of rows 0-2 of the text buffer; knows nothing
// of the disc and draws no text of its own.
#pragma once
#include <cstdint>

// Everything the status line shows apart from its numbers: two draws with the
// same layout differ only in the digits of those numbers.
struct StatusLayout {
    uint16_t drive = 0, dos_format = 0, mouse = 0;
    uint16_t unreadable = 0;     // 1: the sector is one the damaged sectors name
    bool cluster_shown = false;  // a cluster number, else the asterisks
    bool owned = false, directory = false;
    bool cross_linked = false;
    char owner[11] = {};          // the owner's name bytes as stored
    char earlier_owner[11] = {};  // a cross-linked cluster's other owner
    bool operator==(const StatusLayout& other) const;
};

// The side is shown in decimal, the others in hexadecimal filled with zeros
// to their width.
enum StatusNumber {
    side_number,
    track_number,
    sector_number,
    logical_number,
    cluster_number,
    status_number_count
};

class StatusCells {
  public:
    // A full draw begins: what was kept no longer holds.
    void forget();
    // After printing a number whose first cell the cursor was on at `before`
    // (the cursor is now past its last cell).
    void note_number(StatusNumber which, uint16_t before, uint32_t value);
    // After printing cells of row 0 from `before` to the cursor.
    void note_row_0_cells(uint16_t before);
    // The full draw has ended: keeps the cells it left and its layout.
    void keep(const StatusLayout& layout);
    // True when the screen still shows the kept cells and the layout is the
    // same; then the digits of each number that changed are written (and
    // kept). False when a full draw is needed: the layout changed, a number
    // needs more or fewer digits, or something else wrote over the cells.
    bool update(const StatusLayout& layout, const uint32_t (&values)[status_number_count]);

  private:
    struct Number {
        uint16_t first = 0, width = 0;  // cell index from row 0 column 0; 0: not shown
        uint32_t value = 0;
    };
    static constexpr int kept_rows = 3;
    static constexpr int row_0_span = 16;

    bool still_on_screen(const uint16_t* cells) const;

    bool valid_ = false;
    StatusLayout layout_;
    Number numbers_[status_number_count];
    uint16_t row_0_first_ = 0, row_0_count_ = 0;
    uint16_t columns_ = 0;
    uint16_t row_0_cells_[row_0_span] = {};
    uint16_t cells_[2 * 80] = {};  // rows 1 and 2
};

extern StatusCells status_cells;
