// Which EditorCommands the command pages of the help list, row by row.
// Reads only the command counts it is given; draws nothing.
#pragma once
#include "state/editor_commands.h"

// The first command page lists at most 17 commands (rows 2 to 18, its prompt
// on row 20); a later one as many as leave its prompt on the last row, 24
// (rows 2 to 21: one more would scroll the screen). Rows count from 0.
constexpr int help_rows_first_page = 17;
constexpr int help_rows_per_page = 20;
constexpr int max_command_pages = 6;
// The first page lists the first 16 of the original commands, the second
// page the rest of them.
constexpr int first_page_commands = 16;

struct HelpCommandPage {
    int rows = 0;
    int command[help_rows_per_page] = {};
};

struct HelpLayout {
    int pages = 0;  // command pages; the statistics page follows them
    HelpCommandPage page[max_command_pages] = {};
    bool fits = true;  // false when the commands need more pages than there are
};

namespace help_layout_detail {
constexpr int page_capacity(int page) {
    return page == 0 ? help_rows_first_page : help_rows_per_page;
}

constexpr void add_row(HelpLayout& layout, int page, int command) {
    if (page >= max_command_pages) {
        layout.fits = false;
        return;
    }
    HelpCommandPage& rows = layout.page[page];
    rows.command[rows.rows++] = command;
    if (layout.pages <= page) layout.pages = page + 1;
}
}  // namespace help_layout_detail

// The first `original` commands keep their two pages (0-15, then the rest);
// each later command takes the next free row of page 1, then of page 2, then
// of further pages.
constexpr HelpLayout lay_out_help(int commands, int original) {
    HelpLayout layout;
    for (int n = 0; n < original && n < commands; ++n)
        help_layout_detail::add_row(layout, n < first_page_commands ? 0 : 1, n);
    int page = 0;
    for (int n = original; n < commands; ++n) {
        while (page < max_command_pages &&
               layout.page[page].rows == help_layout_detail::page_capacity(page))
            ++page;
        help_layout_detail::add_row(layout, page, n);
    }
    return layout;
}

inline constexpr HelpLayout help_layout = lay_out_help(command_count, editor_command_count);
static_assert(help_layout.fits, "the help pages hold every EditorCommand");
