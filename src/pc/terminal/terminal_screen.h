// Drawing the PC's text screen through curses: the PC attributes as colour
// pairs (16 colours, 8, or none), CP437 cells through the glyph table, only
// the cells that changed since the last frame, the hardware cursor with its
// shape, the 25 rows fitted onto a terminal of 24, and a notice while the
// terminal is smaller than 80 x 24. Reads the PC's text buffer and cursor;
// never writes them. Main thread only.
#pragma once
#include <curses.h>

#include <cstdint>

#include "pc/pc.h"

namespace pc::terminal {

// The fewest terminal rows the screen is shown on; with one row fewer than
// the screen's 25, one screen row is left out (see RowFit).
constexpr int fewest_terminal_rows = screen_rows - 1;

// How the 25 screen rows meet the terminal's rows. On 24 rows: `top` leaves
// out row 24 (it is blank), `last_row_lifted` shows row 24 in place of a
// blank row 23, `scrolled` shows rows 1-24 (both bottom rows hold text and
// the cursor is not on row 0).
enum class RowFit { top, last_row_lifted, scrolled };

// The fit for a terminal of `height` rows, from the cells and the cursor.
RowFit choose_row_fit(const uint16_t* cells, int cursor_row, int height);
// The screen row shown on `terminal_row` under `fit`.
int screen_row_shown(RowFit fit, int terminal_row);
// The terminal row `screen_row` is shown on under `fit`, or -1 when hidden.
int terminal_row_showing(RowFit fit, int screen_row, int height);

class TerminalScreen {
  public:
    // After curses started: colours, glyphs, the pad the screen lives in.
    bool open(bool unicode);
    void close();
    // The window keys are read from (the pad: reading never refreshes it).
    WINDOW* input_window() const { return pad_; }

    // Sends what changed since the last frame. Returns false when nothing
    // had changed (nothing was sent).
    bool draw();
    // The next draw repaints the whole terminal (after a child ran, after a
    // resize).
    void invalidate();
    // The screen row under a terminal row, as last drawn (for mouse presses).
    int screen_row_at(int terminal_row) const { return screen_row_shown(fit_, terminal_row); }

  private:
    void draw_cell(int row, int column, uint16_t cell);
    void colour_of(uint8_t attribute, attr_t& attrs, short& pair) const;
    void place_cursor(const CursorState& cursor);
    void repaint_layout();
    void copy_rows_to_terminal(int cursor_row);
    void show_notice(int height, int width);

    enum class Colours { sixteen, eight, none };
    Colours colours_ = Colours::none;
    wchar_t glyphs_[256] = {};
    WINDOW* pad_ = nullptr;
    WINDOW* notice_ = nullptr;
    uint16_t drawn_[screen_rows * screen_columns] = {};
    bool drawn_valid_ = false;
    bool layout_valid_ = false;
    RowFit fit_ = RowFit::top;
    int cursor_row_ = -1, cursor_column_ = -1;
    int cursor_visibility_ = -1;  // as last given to curs_set
    int cursor_style_ = -1;       // DECSCUSR style last sent
};

}  // namespace pc::terminal
