// How the 25 screen rows meet a terminal of 24: which row is left out, and
// where each terminal row's cells (and mouse presses) come from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/terminal/terminal_screen.h"

namespace pc::terminal {
namespace {

// A blank screen with `text` on the rows given.
struct Cells {
    uint16_t cells[screen_rows * screen_columns];
    Cells(std::initializer_list<int> rows_with_text) {
        for (uint16_t& cell : cells) cell = 0x1F20;
        for (int row : rows_with_text) cells[row * screen_columns + 3] = 0x1F41;
    }
};

TEST(RowFit, TheRowLeftOutIsOneWithoutText) {
    const struct {
        const char* what;
        std::initializer_list<int> rows_with_text;
        int cursor_row;
        int height;
        RowFit fit;
    } cases[] = {
        {"25 rows show everything", {23, 24}, 24, 25, RowFit::top},
        {"a larger terminal too", {23, 24}, 24, 40, RowFit::top},
        {"row 24 blank: left out", {0, 22, 23}, 23, 24, RowFit::top},
        {"row 23 blank: row 24 shown there", {0, 21, 24}, 21, 24, RowFit::last_row_lifted},
        {"both hold text: one row scrolled", {0, 23, 24}, 24, 24, RowFit::scrolled},
        {"... unless the cursor is on row 0", {0, 23, 24}, 0, 24, RowFit::top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Cells screen(c.rows_with_text);
        EXPECT_EQ(choose_row_fit(screen.cells, c.cursor_row, c.height), c.fit);
    }
    Cells zeros({});
    std::memset(zeros.cells, 0, sizeof zeros.cells);  // NUL cells hold no text either
    EXPECT_EQ(choose_row_fit(zeros.cells, 0, 24), RowFit::top);
}

// Each fit shows 24 different screen rows in order, and the terminal row of
// each screen row inverts the mapping (hidden rows have none).
TEST(RowFit, TerminalRowsMapOntoScreenRows) {
    const struct {
        RowFit fit;
        int hidden;
        int last_shown;  // on terminal row 23
    } fits[] = {
        {RowFit::top, 24, 23},
        {RowFit::last_row_lifted, 23, 24},
        {RowFit::scrolled, 0, 24},
    };
    for (const auto& f : fits) {
        SCOPED_TRACE(static_cast<int>(f.fit));
        EXPECT_EQ(screen_row_shown(f.fit, 23), f.last_shown);
        EXPECT_EQ(terminal_row_showing(f.fit, f.hidden, 24), -1);
        int previous = -1;
        for (int row = 0; row < 24; ++row) {
            const int shown = screen_row_shown(f.fit, row);
            EXPECT_GT(shown, previous);
            EXPECT_EQ(terminal_row_showing(f.fit, shown, 24), row);
            previous = shown;
        }
    }
}

}  // namespace
}  // namespace pc::terminal
