// Drawing the PC's text screen through curses: the PC attributes as colour
// pairs (16 colours, 8, or none), CP437 cells through the glyph table, only
// the cells that changed since the last frame, the hardware cursor with its
// shape, and a notice while the terminal is smaller than 80 x 25. Reads the
// PC's text buffer and cursor; never writes them. Main thread only.
#pragma once
#include <curses.h>

#include <cstdint>

#include "pc/pc.h"

namespace pc::terminal {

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

  private:
    void draw_cell(int row, int column, uint16_t cell);
    void colour_of(uint8_t attribute, attr_t& attrs, short& pair) const;
    void place_cursor(const CursorState& cursor);
    void repaint_layout();
    void show_notice(int height, int width);

    enum class Colours { sixteen, eight, none };
    Colours colours_ = Colours::none;
    wchar_t glyphs_[256] = {};
    WINDOW* pad_ = nullptr;
    WINDOW* notice_ = nullptr;
    uint16_t drawn_[screen_rows * screen_columns] = {};
    bool drawn_valid_ = false;
    bool layout_valid_ = false;
    int cursor_row_ = -1, cursor_column_ = -1;
    int cursor_visibility_ = -1;  // as last given to curs_set
    int cursor_style_ = -1;       // DECSCUSR style last sent
};

}  // namespace pc::terminal
