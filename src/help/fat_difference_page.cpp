// The FAT copy differences page (Alt-D): the comparison of fat_differences.h
// laid out on a listing page.
#include <cstdio>

#include "fat/fat_differences.h"
#include "help/help.h"
#include "help/list_page.h"
#include "state/disc_state.h"
#include "ui/message_rows.h"

namespace {

void tell(const char* text) {
    clear_message_rows();
    press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
}

// Builds the lines and title, shows them and gives 1 only when the list page reports a move.
// Leaving the page and running out of memory both give 0.
int16_t show_found(const FatDifferences& found) {
    PageLines page;
    difference_lines(found, page);
    char title[80];
    // The length is where the unreadable sector count is appended. Even a ten-digit cluster count
    // makes only 41 characters, so the space left in the title cannot wrap below zero.
    const int length = std::snprintf(title, sizeof title, "FAT COPY DIFFERENCES: %u cluster%s",
                                     static_cast<unsigned>(found.cluster_count),
                                     found.cluster_count == 1 ? "" : "s");
    if (found.unreadable_sectors != 0)
        std::snprintf(title + length, sizeof title - static_cast<size_t>(length),
                      ", %u FAT sector%s unreadable",
                      static_cast<unsigned>(found.unreadable_sectors),
                      found.unreadable_sectors == 1 ? "" : "s");
    // A page that lost a line is not shown at all; it shares the -1 and its message with a failure
    // of the list page.
    const int16_t moved = page.out_of_memory ? -1 : show_list_page(title, page);
    release_page_lines(page);
    if (moved == -1) tell("Out of memory!");
    return moved == 1 ? 1 : 0;
}

}  // namespace

int16_t show_fat_differences() {
    if (disc.status.dos_format != 1) return 0;
    if (disc.fat.fat_count < 2) {
        tell("This disc has only one FAT copy");
        return 0;
    }
    FatDifferences found;
    if (find_fat_differences(found) == 0) {
        tell("Out of memory!");
        return 0;
    }
    // Stays 0 when the copies agree, as only a message appeared. Otherwise a 0 from show_found
    // becomes 2.
    int16_t moved = 0;
    if (found.cluster_count == 0)
        tell("The FAT copies agree");
    else
        moved = show_found(found) == 1 ? 1 : 2;
    release_fat_differences(found);
    return moved;
}
