/*
 * Each pass of the loop derives the page from the chosen index, redraws the whole screen, then
 * waits for one key and applies it. Only that index survives between passes, so page and bar
 * cannot disagree.
 */
#include "help/list_page.h"

#include <algorithm>

#include "fat/fat_table.h"
#include "platform/key_codes.h"
#include "platform/screen.h"
#include "ui/key_wait.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t first_line_row = 2;
constexpr uint32_t lines_per_page = 21;
constexpr uint16_t key_row = 24;
constexpr uint8_t bar_attribute = 0x71;

void draw(const char* title, const PageLines& page, uint32_t top, uint32_t chosen) {
    clear_screen();
    // Rounds up: 22 lines make (22 + 20) / 21 = 2 pages.
    const uint32_t pages = page.count == 0 ? 1 : (page.count + lines_per_page - 1) / lines_per_page;
    screen_print("%s  (page %u of %u)", title, static_cast<unsigned>(top / lines_per_page + 1),
                 static_cast<unsigned>(pages));
    for (uint32_t n = 0; n < lines_per_page && top + n < page.count; ++n) {
        set_console_row_column(static_cast<uint16_t>(first_line_row + n), 0);
        // Put back after each line, or the bar's attribute would carry over to later output.
        const uint8_t kept = screen_attribute;
        if (top + n == chosen) screen_attribute = bar_attribute;
        screen_print("%-79s", page.lines[top + n].text);
        screen_attribute = kept;
    }
    set_console_row_column(key_row, 0);
    screen_print("PgDn/PgUp: page   Down/Up: line   Return: go to its cluster   Esc: back");
}

}  // namespace

int16_t show_list_page(const char* title, const PageLines& page) {
    uint32_t chosen = 0;
    for (;;) {
        const uint32_t top = chosen / lines_per_page * lines_per_page;
        draw(title, page, top, chosen);
        const uint16_t key = wait_for_key(Clicks::as_return_or_escape);
        // Without the zero case the unsigned subtraction would wrap on an empty list.
        const uint32_t last = page.count == 0 ? 0 : page.count - 1;
        if (key == key_escape) return 0;
        if (key == key_down && chosen < last) ++chosen;
        if (key == key_up && chosen > 0) --chosen;
        // With 30 lines and index 25 chosen, top is 21 and 42 is cut to 29.
        if (key == key_page_down) chosen = std::min(top + lines_per_page, last);
        if (key == key_page_up) chosen = top >= lines_per_page ? top - lines_per_page : 0;
        // The count is tested first because chosen is 0 even when no line exists.
        if (key == key_return && page.count != 0 && page.lines[chosen].cluster != no_line_cluster) {
            go_to_cluster(page.lines[chosen].cluster);
            return 1;
        }
    }
}
