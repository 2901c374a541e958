/*
 * Compares the sector on show byte by byte with the other drive's copy and reports the result on
 * one row, remembering whether that row holds text so that a later match blanks it.
 */
#include "view/difference_line.h"

#include <cstdint>

#include "platform/screen.h"
#include "state/comparison.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t difference_row = 20;
constexpr uint8_t difference_attribute = 0x1B;

bool row_written = false;

}  // namespace

bool show_difference_line() {
    uint32_t count = 0, first = 0;
    if (comparing_sector() && comparison.other_readable == 1) {
        // Counting down leaves the lowest differing offset in `first`: differences at 1F0h and
        // 1A3h end with count 2 and first 1A3h.
        for (uint32_t i = disc.geometry.bytes_per_sector; i-- > 0;) {
            if (!byte_differs(i)) continue;
            ++count;
            first = i;
        }
    }
    const bool unreadable = comparing_sector() && comparison.other_readable == 0;
    // An old line falls through to here: no text is printed and the clear blanks it.
    if (count == 0 && !unreadable && !row_written) return false;
    set_console_row_column(difference_row, 0);
    screen_attribute = difference_attribute;
    const char other = static_cast<char>('A' + comparison.other_drive);
    if (unreadable)
        screen_print("cannot be read on drive %c", other);
    else if (count != 0)
        screen_print("differs from drive %c in %u byte%s (first at %04X)", other,
                     static_cast<unsigned>(count), count == 1 ? "" : "s",
                     static_cast<unsigned>(first));
    clear_to_end_of_line();
    row_written = count != 0 || unreadable;
    return row_written;
}

void reset_difference_line() {
    row_written = false;
}
