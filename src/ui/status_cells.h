// The status line's cells as it last drew them, so that a redraw which only
// changes its numbers (sector, logical sector, cluster) writes just their
// digits. Reads and writes cells of rows 1 and 2 of the text buffer; knows
// nothing of the disc and draws no text of its own.
#pragma once
#include <cstdint>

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
    // (the cursor is now past its last cell), filled with zeros to at least
    // `least` digits.
    void note_number(StatusNumber which, uint16_t before, uint32_t value, uint16_t least);
    // The full draw has ended: keeps the cells it left.
    void keep();
    // True when the screen still shows the kept cells; then the digits of
    // each number that changed are written (and kept). False when a full
    // draw is needed: a number needs more or fewer digits, or something else
    // wrote over the cells. Whether the rest of the line is still what is to
    // be shown is the caller's to know.
    bool update(const uint32_t (&values)[status_number_count]);

  private:
    struct Number {
        uint16_t first = 0;  // cell index from row 0 column 0
        uint8_t width = 0;   // 0: not shown
        uint32_t value = 0;
        // The values that print with `width` digits: `low` to `low + last`.
        uint32_t low = 0, last = 0;
    };
    static constexpr int kept_rows = 3;

    bool still_on_screen(const uint16_t* cells) const;

    bool valid_ = false;
    Number numbers_[status_number_count];
    uint16_t columns_ = 0;
    uint16_t cells_[2 * 80] = {};  // rows 1 and 2
};

extern StatusCells status_cells;
