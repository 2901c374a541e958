// The screen through curses. The 25 x 80 screen lives in a pad; the visible
// part of it is copied to the terminal, so a small terminal shows the top
// left of the screen under a notice instead of a garbled wrap, and one of 24
// rows shows the 24 rows that matter now.
#include "pc/terminal/terminal_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "pc/terminal/glyphs.h"

namespace pc::terminal {

namespace {

// PC colour order (blue, green, cyan, red ...) to curses colour numbers.
const short curses_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short curses_colour(int pc_colour) {
    return static_cast<short>(curses_colours[pc_colour & 7] + (pc_colour & 8));
}

// With 8 colours only 64 pairs exist and pair 0 is the terminal's default:
// numbering them (bg * 8 + fg) ^ 7 puts light grey on black on pair 0.
short eight_colour_pair(int foreground, int background) {
    return static_cast<short>((background * 8 + (foreground & 7)) ^ 7);
}

// DECSCUSR: steady block, steady underline, the terminal's default.
const char block_cursor[] = "\x1b[2 q";
const char underline_cursor[] = "\x1b[4 q";

void write_all(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = ::write(STDOUT_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

bool row_has_text(const uint16_t* cells, int row) {
    for (int column = 0; column < screen_columns; ++column) {
        const uint8_t code = static_cast<uint8_t>(cells[row * screen_columns + column]);
        if (code != 0x00 && code != 0x20 && code != 0xFF) return true;
    }
    return false;
}

}  // namespace

RowFit choose_row_fit(const uint16_t* cells, int cursor_row, int height) {
    if (height != fewest_terminal_rows) return RowFit::top;
    const int last = screen_rows - 1;
    if (!row_has_text(cells, last)) return RowFit::top;
    if (!row_has_text(cells, last - 1)) return RowFit::last_row_lifted;
    return cursor_row == 0 ? RowFit::top : RowFit::scrolled;
}

int screen_row_shown(RowFit fit, int terminal_row) {
    switch (fit) {
        case RowFit::top:
            break;
        case RowFit::last_row_lifted:
            if (terminal_row == screen_rows - 2) return screen_rows - 1;
            break;
        case RowFit::scrolled:
            return terminal_row + 1;
    }
    return terminal_row;
}

int terminal_row_showing(RowFit fit, int screen_row, int height) {
    const int rows = std::min(height, screen_rows);
    for (int row = 0; row < rows; ++row)
        if (screen_row_shown(fit, row) == screen_row) return row;
    return -1;
}

bool TerminalScreen::open(bool unicode) {
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS > 128) {
            colours_ = Colours::sixteen;
            // Pair 0, which the cells outside the screen have, keeps the
            // terminal's own colours; every PC colour has a pair of its own.
            use_default_colors();
            for (int background = 0; background < 8; ++background) {
                for (int foreground = 0; foreground < 16; ++foreground) {
                    init_extended_pair(1 + background * 16 + foreground, curses_colour(foreground),
                                       curses_colour(background));
                }
            }
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
            colours_ = Colours::eight;
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            for (int pair = 1; pair < 64; ++pair) {
                const int code = pair ^ 7;
                init_pair(static_cast<short>(pair), curses_colour(code & 7),
                          curses_colour(code >> 3));
            }
        }
    }
    for (int code = 0; code < 256; ++code) {
        const wchar_t wide = static_cast<wchar_t>(cp437_unicode[code]);
        glyphs_[code] = unicode && wcwidth(wide) == 1
                            ? wide
                            : static_cast<wchar_t>(cp437_ascii(static_cast<uint8_t>(code)));
    }
    pad_ = newpad(screen_rows, screen_columns);
    if (pad_ == nullptr) return false;
    keypad(pad_, TRUE);
    nodelay(pad_, TRUE);
    invalidate();
    return true;
}

void TerminalScreen::close() {
    if (notice_ != nullptr) delwin(notice_);
    if (pad_ != nullptr) delwin(pad_);
    notice_ = pad_ = nullptr;
}

void TerminalScreen::invalidate() {
    drawn_valid_ = false;
    layout_valid_ = false;
    cursor_row_ = cursor_column_ = -1;
    cursor_visibility_ = -1;
    cursor_style_ = -1;
}

void TerminalScreen::colour_of(uint8_t attribute, attr_t& attrs, short& pair) const {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 7;
    attrs = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    switch (colours_) {
        case Colours::sixteen:
            pair = static_cast<short>(1 + background * 16 + foreground);
            break;
        case Colours::eight:
            pair = eight_colour_pair(foreground, background);
            if (foreground & 8) attrs |= A_BOLD;
            break;
        case Colours::none:
            pair = 0;
            if (background > (foreground & 7)) attrs |= A_REVERSE;
            if (foreground & 8) attrs |= A_BOLD;
            break;
    }
}

void TerminalScreen::draw_cell(int row, int column, uint16_t cell) {
    const wchar_t text[2] = {glyphs_[cell & 0xFF], L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    colour_of(static_cast<uint8_t>(cell >> 8), attrs, pair);
    cchar_t glyph;
    setcchar(&glyph, text, attrs, pair, nullptr);
    // The bottom right cell reports ERR (the cursor cannot move past it) but
    // is drawn.
    mvwadd_wch(pad_, row, column, &glyph);
}

void TerminalScreen::show_notice(int height, int width) {
    if (notice_ != nullptr) delwin(notice_);
    notice_ = newwin(1, width, height - 1, 0);
    if (notice_ == nullptr) return;
    leaveok(notice_, TRUE);
    char text[160];
    std::snprintf(text, sizeof text, "Terminal too small (%d x %d): please enlarge it to %d x %d",
                  width, height, screen_columns, fewest_terminal_rows);
    wbkgdset(notice_, ' ' | A_REVERSE);
    werase(notice_);
    wattrset(notice_, A_REVERSE);
    mvwaddnstr(notice_, 0, 0, text, width);
}

void TerminalScreen::repaint_layout() {
    int height = 0, width = 0;
    getmaxyx(stdscr, height, width);
    leaveok(stdscr, TRUE);
    werase(stdscr);
    wnoutrefresh(stdscr);
    clearok(curscr, TRUE);
    touchwin(pad_);
    if (height < fewest_terminal_rows || width < screen_columns) {
        show_notice(std::max(height, 1), std::max(width, 1));
    } else if (notice_ != nullptr) {
        delwin(notice_);
        notice_ = nullptr;
    }
    layout_valid_ = true;
}

void TerminalScreen::place_cursor(const CursorState& cursor) {
    const CursorShape shape = cursor_shape(cursor);
    const int visible_rows = LINES - (notice_ != nullptr ? 1 : 0);
    const int visible_columns = std::min(COLS, screen_columns);
    const bool visible = shape != CursorShape::hidden && cursor.column < visible_columns &&
                         terminal_row_showing(fit_, cursor.row, visible_rows) >= 0;
    wmove(pad_, std::min(cursor.row, screen_rows - 1), std::min(cursor.column, screen_columns - 1));
    cursor_row_ = cursor.row;
    cursor_column_ = cursor.column;
    const int visibility = visible ? 1 : 0;
    if (visibility != cursor_visibility_) {
        curs_set(visibility);
        cursor_visibility_ = visibility;
    }
}

// The pad's rows onto the terminal under the fit; the part that holds the
// cursor goes last, as curses places the cursor from the last copy.
void TerminalScreen::copy_rows_to_terminal(int cursor_row) {
    const int columns = std::min(COLS, screen_columns) - 1;
    const int rows = std::min(LINES, screen_rows);
    if (fit_ == RowFit::scrolled) {
        pnoutrefresh(pad_, 1, 0, 0, 0, rows - 1, columns);
        return;
    }
    if (fit_ == RowFit::top) {
        pnoutrefresh(pad_, 0, 0, 0, 0, rows - 1, columns);
        return;
    }
    const int lifted = screen_rows - 1;  // shown on the terminal's last row
    const auto copy_upper = [&] { pnoutrefresh(pad_, 0, 0, 0, 0, rows - 2, columns); };
    const auto copy_lifted = [&] { pnoutrefresh(pad_, lifted, 0, rows - 1, 0, rows - 1, columns); };
    if (cursor_row == lifted) {
        copy_upper();
        copy_lifted();
    } else {
        copy_lifted();
        copy_upper();
    }
}

bool TerminalScreen::draw() {
    if (pad_ == nullptr) return false;
    uint16_t cells[screen_rows * screen_columns];
    disable_interrupts();
    std::memcpy(cells, text_buffer(), sizeof cells);
    enable_interrupts();
    const CursorState cursor = cursor_state();
    const int style = cursor_shape(cursor) == CursorShape::block ? 2 : 4;

    const RowFit fit = choose_row_fit(cells, cursor.row, LINES);
    bool changed = !layout_valid_ || cursor.row != cursor_row_ || cursor.column != cursor_column_ ||
                   style != cursor_style_ || fit != fit_;
    if (!layout_valid_) repaint_layout();
    if (fit != fit_) touchwin(pad_);  // every row moves to another terminal row
    fit_ = fit;
    for (int i = 0; i < screen_rows * screen_columns; ++i) {
        if (drawn_valid_ && cells[i] == drawn_[i]) continue;
        draw_cell(i / screen_columns, i % screen_columns, cells[i]);
        drawn_[i] = cells[i];
        changed = true;
    }
    drawn_valid_ = true;
    if (!changed) return false;

    place_cursor(cursor);
    copy_rows_to_terminal(cursor.row);
    if (notice_ != nullptr) {
        touchwin(notice_);
        wnoutrefresh(notice_);
    }
    doupdate();
    if (style != cursor_style_) {
        // Written after curses has sent its output, or it would come first.
        std::fflush(stdout);
        write_all(style == 2 ? block_cursor : underline_cursor);
        cursor_style_ = style;
    }
    return true;
}

}  // namespace pc::terminal
