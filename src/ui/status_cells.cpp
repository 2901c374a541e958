// The kept status cells: rows 1 and 2, whole (the clock's tick writes only
// row 0). Whatever clears or overwrites these cells (a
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

// The status rows 1 and 2 on screen and the kept copy of them.
struct Rows {
    uint16_t* shown;
    uint16_t* kept;
};

void put_digit(const Rows& rows, uint16_t at, uint32_t digit) {
    const uint16_t cell = static_cast<uint16_t>((rows.kept[at] & 0xFF00) | hex_digits[digit]);
    rows.shown[at] = cell;
    rows.kept[at] = cell;
}

// The values printed with `width` digits of `radix`: from `low` (0 when zero
// filling to `least` digits reaches that width) to `low + last`.
void same_width_range(uint32_t radix, uint16_t width, uint16_t least, uint32_t& low,
                      uint32_t& last) {
    uint64_t power = 1;
    for (uint16_t k = 1; k < width; ++k) power *= radix;
    low = width > least ? static_cast<uint32_t>(power) : 0;
    const uint64_t high =
        power * radix < uint64_t{UINT32_MAX} + 1 ? power * radix : uint64_t{UINT32_MAX} + 1;
    last = static_cast<uint32_t>(high - 1 - low);
}

// A number's cells run from `first` to before `end`, counted from row 1.
// Its digits are written from the last one up to the highest that changed
// (those in between are written again as they stand).
void write_decimal(const Rows& rows, uint16_t first, uint16_t end, uint32_t shown, uint32_t value) {
    for (uint16_t at = end; at > first && value != shown; value /= 10, shown /= 10)
        put_digit(rows, --at, value % 10);
}

void write_hex(const Rows& rows, uint16_t first, uint16_t end, uint32_t shown, uint32_t value) {
    for (uint32_t at = end, changed = value ^ shown; at > first && changed != 0;
         changed >>= 4, value >>= 4)
        put_digit(rows, static_cast<uint16_t>(--at), value & 0xF);
}

}  // namespace

void StatusCells::forget() {
    valid_ = false;
    for (Number& n : numbers_) n = Number{};
}

void StatusCells::note_number(StatusNumber which, uint16_t before, uint32_t value, uint16_t least) {
    const uint16_t columns = video_info.columns;
    const uint16_t first = cell_index(before, columns);
    const uint16_t end = cell_index(console_cursor, columns);
    // Only numbers of rows 1 and 2 are kept (one that wrapped off their
    // bottom is not).
    if (first < columns || end <= first || end > kept_rows * columns || end - first > 8) return;
    Number& n = numbers_[which];
    n = {first, static_cast<uint8_t>(end - first), value, 0, 0};
    same_width_range(which == side_number ? 10 : 16, n.width, least, n.low, n.last);
}

void StatusCells::keep() {
    const uint16_t* cells = video_info.text_buffer;
    columns_ = video_info.columns;
    if (cells == nullptr || columns_ > 80) return;
    std::memcpy(cells_, cells + columns_, 2u * columns_ * sizeof(uint16_t));
    valid_ = true;
}

bool StatusCells::still_on_screen(const uint16_t* cells) const {
    return std::memcmp(cells_, cells + columns_, 2u * columns_ * sizeof(uint16_t)) == 0;
}

bool StatusCells::update(const uint32_t (&values)[status_number_count]) {
    uint16_t* cells = video_info.text_buffer;
    if (!valid_ || cells == nullptr || columns_ != video_info.columns || !still_on_screen(cells))
        return false;
    // Rows 1 and 2 as shown and as kept, cell for cell; the tick never
    // writes there.
    const Rows rows{cells + columns_, cells_};
    for (int i = 0; i < status_number_count; ++i) {
        const uint32_t value = values[i];
        if (numbers_[i].value == value) continue;
        // A copy: the cell stores could alias the kept number.
        const Number n = numbers_[i];
        if (n.width == 0) continue;
        const auto first = static_cast<uint16_t>(n.first - columns_);
        const auto end = static_cast<uint16_t>(first + n.width);
        // A longer or shorter number (one past its zero filling) moves the
        // text after it: the whole draw that follows writes over the digits
        // written so far.
        if (value - n.low > n.last) return false;
        if (i == side_number)
            write_decimal(rows, first, end, n.value, value);
        else
            write_hex(rows, first, end, n.value, value);
        numbers_[i].value = value;
    }
    return true;
}
