// The kept status cells. Rows 1 and 2 are kept whole; of row 0 only the cells
// the status line itself wrote, since the clock's tick writes the end of that
// row from the timer thread. Whatever clears or overwrites these cells (a
// clear screen, a prompt, a help page, a DOS command) shows up as a
// difference from the kept copy, and the next draw is a full one.
#include "ui/status_cells.h"

#include <cstring>
#include <type_traits>

#include "platform/screen.h"

StatusCells status_cells;

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

uint16_t cell_index(uint16_t cursor, uint16_t columns) {
    return static_cast<uint16_t>((cursor & 0xFF) * columns + (cursor >> 8));
}

}  // namespace

// The layout has no padding and only 0 or 1 in its flags, so equal layouts
// are equal bytes; the fixed-size compare is done inline.
static_assert(std::has_unique_object_representations_v<StatusLayout>);

bool StatusLayout::operator==(const StatusLayout& o) const {
    return std::memcmp(this, &o, sizeof o) == 0;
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
    return std::memcmp(row_0_cells_, cells + row_0_first_, row_0_count_ * sizeof(uint16_t)) == 0 &&
           std::memcmp(cells_, cells + columns_, 2u * columns_ * sizeof(uint16_t)) == 0;
}

// The side in decimal: true when `value` takes exactly the number's cells.
bool StatusCells::fits_decimal(const Number& number, uint32_t value) {
    uint32_t digits = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10) ++digits;
    return digits == number.width;
}

// Writes the digits that differ from those shown, from the last one up.
void StatusCells::write_decimal(uint16_t* cells, Number& number, uint32_t value) {
    uint16_t at = static_cast<uint16_t>(number.first + number.width);
    for (uint32_t rest = value, shown = number.value; at > number.first && rest != shown;
         rest /= 10, shown /= 10)
        put_digit(cells, --at, rest % 10);
    number.value = value;
}

// Writes the digits from the last one up to the highest that changed (those
// in between are written again as they stand). False, with nothing written,
// when the value needs more digits than the number has. The number's fields
// are read once: the cell stores could alias them.
bool StatusCells::write_hex(uint16_t* cells, Number& number, uint32_t value) {
    const uint16_t first = number.first, width = number.width, kept_offset = columns_;
    if (width < 8 && (value >> (4 * width)) != 0) return false;
    uint32_t changed = value ^ number.value;
    number.value = value;
    for (uint16_t at = static_cast<uint16_t>(first + width); at > first && changed != 0;
         changed >>= 4, value >>= 4) {
        --at;
        const uint16_t cell = static_cast<uint16_t>((cells[at] & 0xFF00) | hex_digits[value & 0xF]);
        cells[at] = cell;  // rows 1 and 2: the tick never writes there
        cells_[at - kept_offset] = cell;
    }
    return true;
}

void StatusCells::put_digit(uint16_t* cells, uint16_t at, uint32_t digit) {
    const uint16_t cell = static_cast<uint16_t>((cells[at] & 0xFF00) | hex_digits[digit]);
    cells[at] = cell;
    cells_[at - columns_] = cell;
}

bool StatusCells::update(const StatusLayout& layout,
                         const uint32_t (&values)[status_number_count]) {
    uint16_t* cells = video_info.text_buffer;
    if (!valid_ || cells == nullptr || columns_ != video_info.columns || !(layout == layout_) ||
        !still_on_screen(cells))
        return false;
    // A longer or shorter number moves the text after it: the whole draw
    // that follows writes over the digits written so far.
    for (int i = 0; i < status_number_count; ++i) {
        Number& n = numbers_[i];
        if (n.width == 0 || n.value == values[i]) continue;
        if (i == side_number) {
            if (!fits_decimal(n, values[i])) return false;
            write_decimal(cells, n, values[i]);
        } else if (!write_hex(cells, n, values[i])) {
            return false;
        }
    }
    return true;
}
