// Video: the 25 x 80 text buffer, the lock that stands for "interrupts
// disabled", and the BIOS video service of a colour adapter in mode 3.
#include <algorithm>
#include <mutex>

#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

// The high byte is the attribute and the low byte the character, here a space, as in the cells
// teletype and scroll_window build.
constexpr uint16_t blank_cell = 0x0720;
constexpr uint8_t text_mode = 3;

uint16_t cells[screen_rows * screen_columns];
// Recursive: a service that writes cells may run inside a front end's read.
std::recursive_mutex cell_lock;
CursorState cursor;
uint8_t border = 0;

uint8_t high(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t low(uint16_t word) {
    return static_cast<uint8_t>(word);
}

// Both ends are inclusive, hence the + 1. Neither row helper locks or checks bounds; scroll_window
// does both first.
void fill_row(int row, int left, int right, uint16_t cell) {
    std::fill(cells + row * screen_columns + left, cells + row * screen_columns + right + 1, cell);
}

void copy_row(int to, int from, int left, int right) {
    std::copy(cells + from * screen_columns + left, cells + from * screen_columns + right + 1,
              cells + to * screen_columns + left);
}

// Scrolls the window (top..bottom, left..right) up by `lines` (down when
// negative); 0, or at least the window's height, blanks it.
void scroll_window(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    // Services 06h and 07h pass register bytes straight in, so a bottom of 255 is cut to the last
    // row. A top or left past the edge then fails the next test and nothing scrolls.
    bottom = std::min(bottom, screen_rows - 1);
    right = std::min(right, screen_columns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int count = lines < 0 ? -lines : lines;
    if (count == 0 || count > height) count = height;
    uint16_t blank = static_cast<uint16_t>(attribute << 8 | ' ');
    std::lock_guard<std::recursive_mutex> guard(cell_lock);
    if (lines >= 0) {
        // Goes from the top down so that each row is read before it is overwritten. Scrolling rows
        // 0 to 24 by 1 copies rows 1 to 24 onto 0 to 23 and blanks row 24; a count equal to the
        // height copies nothing and fills the whole window.
        for (int r = top; r + count <= bottom; ++r) copy_row(r, r + count, left, right);
        for (int r = bottom - count + 1; r <= bottom; ++r) fill_row(r, left, right, blank);
    } else {
        // Moving down needs the opposite order, or rows would be overwritten before they are read.
        for (int r = bottom; r - count >= top; --r) copy_row(r, r - count, left, right);
        for (int r = top; r < top + count; ++r) fill_row(r, left, right, blank);
    }
}

void put_cell(int row, int column, uint16_t cell) {
    std::lock_guard<std::recursive_mutex> guard(cell_lock);
    cells[row * screen_columns + column] = cell;
}

}  // namespace

// Takes no lock: callers hold it through disable_interrupts while they use the pointer.
uint16_t* text_buffer() {
    return cells;
}
void disable_interrupts() {
    cell_lock.lock();
}
// Must run on the thread that locked, once for each disable_interrupts, since the mutex is
// recursive.
void enable_interrupts() {
    cell_lock.unlock();
}

CursorState cursor_state() {
    return cursor;
}
uint8_t border_colour() {
    return border;
}

CursorShape cursor_shape(const CursorState& c) {
    if ((c.start_line & 0x20) != 0 || (c.start_line & 0x1F) > 7 || c.start_line > c.end_line)
        return CursorShape::hidden;
    return c.end_line - c.start_line >= 3 ? CursorShape::block : CursorShape::underline;
}

void int10_video(Registers& r) {
    detail::enter_service(detail::Service::other);
    switch (high(r.ax)) {
        case 0x01:
            cursor.start_line = high(r.cx);
            cursor.end_line = low(r.cx);
            break;
        case 0x02:
            // Stored unchecked; teletype clamps the position before it writes.
            cursor.row = high(r.dx);
            cursor.column = low(r.dx);
            break;
        case 0x03:
            r.dx = static_cast<uint16_t>(cursor.row << 8 | cursor.column);
            r.cx = static_cast<uint16_t>(cursor.start_line << 8 | cursor.end_line);
            break;
        case 0x06:
        case 0x07: {
            int lines = low(r.ax);
            scroll_window(high(r.ax) == 0x06 ? lines : -lines, high(r.bx), high(r.cx), low(r.cx),
                          high(r.dx), low(r.dx));
            break;
        }
        case 0x0B:
            if (high(r.bx) == 0) border = low(r.bx) & 0x0F;
            break;
        case 0x0E:
            detail::teletype(low(r.ax), 0x07);
            break;
        case 0x0F:
            r.ax = static_cast<uint16_t>(screen_columns << 8 | text_mode);
            r.bx = r.bx & 0x00FF;  // page 0
            break;
        default:
            break;
    }
}

namespace detail {

void teletype(uint8_t character, uint8_t attribute) {
    int row = std::min(cursor.row, screen_rows - 1);
    int column = std::min(cursor.column, screen_columns - 1);
    switch (character) {
        case '\r':
            column = 0;
            break;
        case '\n':
            ++row;
            break;
        case '\b':
            if (column > 0) --column;
            break;
        case '\t':
            // Writes at least one space: from column 5 it fills 5, 6 and 7, and from column 8 it
            // runs on to 16.
            do {
                put_cell(row, column++, static_cast<uint16_t>(attribute << 8 | ' '));
            } while (column % 8 != 0 && column < screen_columns);
            break;
        default:
            put_cell(row, column++, static_cast<uint16_t>(attribute << 8 | character));
            break;
    }
    if (column >= screen_columns) {
        column = 0;
        ++row;
    }
    // The row is at most one past the end, because a line feed and a wrap cannot both happen in
    // one call, so scrolling by 1 is enough.
    if (row >= screen_rows) {
        scroll_window(1, 0x07, 0, 0, screen_rows - 1, screen_columns - 1);
        row = screen_rows - 1;
    }
    cursor.row = row;
    cursor.column = column;
}

void reset_video() {
    std::lock_guard<std::recursive_mutex> guard(cell_lock);
    std::fill(std::begin(cells), std::end(cells), blank_cell);
    cursor = CursorState{};
    border = 0;
}

}  // namespace detail

}  // namespace pc
