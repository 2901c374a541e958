// The files on damaged sectors page (Alt-B): the list of damaged_sectors.h
// laid out on a listing page, after a container's CRC errors are looked for.
#include <cstdio>
#include <cstring>

#include "fat/damaged_sectors.h"
#include "help/help.h"
#include "help/list_page.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"

namespace {

void tell(const char* text) {
    clear_message_rows();
    press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
}

// A line longer than the page is cut, with "..." at its end.
void add_line(const char* text, uint32_t cluster, void* context) {
    PageLines& page = *static_cast<PageLines*>(context);
    if (std::strlen(text) <= 79) {
        add_page_line(page, cluster, "%s", text);
        return;
    }
    add_page_line(page, cluster, "%.76s...", text);
}

}  // namespace

int16_t show_damaged_files() {
    if (disc.status.dos_format != 1) return 0;
    clear_message_rows();
    screen_print("Looking for damaged sectors...");
    const bool found = find_crc_error_sectors();
    clear_message_rows();
    if (!found) {
        tell("Out of memory!");
        return 0;
    }
    if (!damage_known()) {
        tell("No damaged sectors are known (--bad-sectors FILE names them)");
        return 0;
    }
    PageLines page;
    const long sectors = damaged_file_lines(add_line, &page);
    int16_t moved = 0;
    if (sectors < 0 || page.out_of_memory) {
        tell("Out of memory!");
    } else if (page.count == 0) {
        tell("No damaged sector lies on this volume");
    } else {
        char title[80];
        std::snprintf(title, sizeof title, "FILES ON DAMAGED SECTORS: %ld sector%s", sectors,
                      sectors == 1 ? "" : "s");
        moved = show_list_page(title, page) == 1 ? 1 : 2;
    }
    release_page_lines(page);
    return moved;
}
