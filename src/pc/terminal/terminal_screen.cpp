// The screen through curses. The 25 x 80 screen lives in a pad; the visible
// part of it is copied to the terminal, so a small terminal shows the top
// left of the screen under a notice instead of a garbled wrap.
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

}  // namespace

bool TerminalScreen::open(bool unicode) {
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS > 128) {
            colours_ = Colours::sixteen;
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
                  width, height, screen_columns, screen_rows);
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
    if (height < screen_rows || width < screen_columns) {
        show_notice(std::max(height, 1), std::max(width, 1));
    } else if (notice_ != nullptr) {
        delwin(notice_);
        notice_ = nullptr;
    }
    layout_valid_ = true;
}

void TerminalScreen::place_cursor(const CursorState& cursor) {
    const CursorShape shape = cursor_shape(cursor);
    const int visible_rows = std::min(LINES - (notice_ != nullptr ? 1 : 0), screen_rows);
    const int visible_columns = std::min(COLS, screen_columns);
    const bool visible = shape != CursorShape::hidden && cursor.row < visible_rows &&
                         cursor.column < visible_columns;
    wmove(pad_, std::min(cursor.row, screen_rows - 1), std::min(cursor.column, screen_columns - 1));
    cursor_row_ = cursor.row;
    cursor_column_ = cursor.column;
    const int visibility = visible ? 1 : 0;
    if (visibility != cursor_visibility_) {
        curs_set(visibility);
        cursor_visibility_ = visibility;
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

    bool changed = !layout_valid_ || cursor.row != cursor_row_ || cursor.column != cursor_column_ ||
                   style != cursor_style_;
    if (!layout_valid_) repaint_layout();
    for (int i = 0; i < screen_rows * screen_columns; ++i) {
        if (drawn_valid_ && cells[i] == drawn_[i]) continue;
        draw_cell(i / screen_columns, i % screen_columns, cells[i]);
        drawn_[i] = cells[i];
        changed = true;
    }
    drawn_valid_ = true;
    if (!changed) return false;

    place_cursor(cursor);
    pnoutrefresh(pad_, 0, 0, 0, 0, std::min(LINES, screen_rows) - 1,
                 std::min(COLS, screen_columns) - 1);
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
