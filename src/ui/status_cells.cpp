// The kept status cells. Rows 1 and 2 are kept whole; of row 0 only the cells
// the status line itself wrote, since the clock's tick writes the end of that
// row from the timer thread. Whatever clears or overwrites these cells (a
// clear screen, a prompt, a help page, a DOS command) shows up as a
// difference from the kept copy, and the next draw is a full one.
#include "ui/status_cells.h"

#include <cstring>

#include "platform/screen.h"

StatusCells status_cells;

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

uint16_t cell_index(uint16_t cursor, uint16_t columns) {
    return static_cast<uint16_t>((cursor & 0xFF) * columns + (cursor >> 8));
}

}  // namespace

bool StatusLayout::operator==(const StatusLayout& o) const {
    return drive == o.drive && dos_format == o.dos_format && mouse == o.mouse &&
           cluster_shown == o.cluster_shown && owned == o.owned && directory == o.directory &&
           std::memcmp(owner, o.owner, sizeof owner) == 0;
}

void StatusCells::forget() {
    valid_ = false;
    for (Number& n : numbers_) n = Number{};
    row_0_count_ = 0;
}

void StatusCells::note_number(StatusNumber which, uint16_t before, uint32_t value) {
    const uint16_t columns = video_info.columns;
    const uint16_t first = cell_index(before, columns);
    const uint16_t end = cell_index(console_cursor, columns);
    // Only numbers of rows 1 and 2 are kept (one that wrapped off their
    // bottom is not).
    if (first < columns || end <= first || end > kept_rows * columns || end - first > 8) return;
    numbers_[which] = {first, static_cast<uint16_t>(end - first), value};
}

void StatusCells::note_row_0_cells(uint16_t before) {
    const uint16_t columns = video_info.columns;
    const uint16_t first = cell_index(before, columns);
    const uint16_t end = cell_index(console_cursor, columns);
    if (end <= first || end > columns || end - first > row_0_span) return;
    row_0_first_ = first;
    row_0_count_ = static_cast<uint16_t>(end - first);
}

void StatusCells::keep(const StatusLayout& layout) {
    const uint16_t* cells = video_info.text_buffer;
    columns_ = video_info.columns;
    if (cells == nullptr || columns_ > 80) return;
    std::memcpy(cells_, cells + columns_, 2u * columns_ * sizeof(uint16_t));
    std::memcpy(row_0_cells_, cells + row_0_first_, row_0_count_ * sizeof(uint16_t));
    layout_ = layout;
    valid_ = true;
}

bool StatusCells::still_on_screen(const uint16_t* cells) const {
    for (uint16_t k = 0; k < row_0_count_; ++k)
        if (row_0_cells_[k] != cells[row_0_first_ + k]) return false;
    return std::memcmp(cells_, cells + columns_, 2u * columns_ * sizeof(uint16_t)) == 0;
}

// Whether `value` takes exactly the number's cells as the draw prints it.
bool StatusCells::fits(StatusNumber which, const Number& number, uint32_t value) {
    if (which != side_number) return number.width >= 8 || (value >> (4 * number.width)) == 0;
    uint32_t digits = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10) ++digits;
    return digits == number.width;
}

// Writes the digits that differ from those shown, from the last one up.
void StatusCells::write_digits(StatusNumber which, uint16_t* cells, Number& number,
                               uint32_t value) {
    uint16_t at = static_cast<uint16_t>(number.first + number.width);
    if (which == side_number) {
        for (uint32_t rest = value, shown = number.value; at > number.first && rest != shown;
             rest /= 10, shown /= 10)
            put_digit(cells, --at, rest % 10, rest % 10 != shown % 10);
    } else {
        for (uint32_t rest = value, changed = value ^ number.value; at > number.first && changed;
             rest >>= 4, changed >>= 4)
            put_digit(cells, --at, rest & 0xF, (changed & 0xF) != 0);
    }
    number.value = value;
}

void StatusCells::put_digit(uint16_t* cells, uint16_t at, uint32_t digit, bool changed) {
    if (!changed) return;
    const uint16_t cell = static_cast<uint16_t>((cells[at] & 0xFF00) | hex_digits[digit]);
    cells[at] = cell;  // rows 1 and 2: the tick never writes there
    cells_[at - columns_] = cell;
}

bool StatusCells::update(const StatusLayout& layout,
                         const uint32_t (&values)[status_number_count]) {
    uint16_t* cells = video_info.text_buffer;
    if (!valid_ || cells == nullptr || columns_ != video_info.columns || !(layout == layout_) ||
        !still_on_screen(cells))
        return false;
    for (int i = 0; i < status_number_count; ++i) {
        Number& n = numbers_[i];
        if (n.width == 0 || n.value == values[i]) continue;
        // A longer or shorter number moves the text after it: the whole
        // draw that follows writes over the digits written so far.
        if (!fits(StatusNumber(i), n, values[i])) return false;
        write_digits(StatusNumber(i), cells, n, values[i]);
    }
    return true;
}
