// The "Modified" mark: on the title row in the title's colours while the
// sector on show holds unwritten edits, and nowhere else on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/editor_scenario.h"

namespace test {
namespace {

constexpr int mark_column = 52;
constexpr int clock_column = 70;

bool marked(const Scenario& s) {
    return s.text(0, mark_column, 8) == "Modified";
}

// Typing a byte changes the mark's cells on the title row and the two cells
// of the byte, and nothing else.
TEST(ModifiedMark, OnlyTheMarkAndTheEditedByteChange) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    std::vector<uint16_t> before;
    s.key('A').checkpoint([&](Scenario& s) {
        EXPECT_FALSE(marked(s));
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                before.push_back(static_cast<uint16_t>(s.attribute(r, c) << 8 | s.character(r, c)));
    });
    s.keys("5A").checkpoint([&](Scenario& s) {
        ASSERT_TRUE(marked(s));
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const bool mark = r == 0 && c >= mark_column && c < mark_column + 8;
                const bool edited = r == 3 && (c == 6 || c == 7 || c == 55);
                if (mark) {
                    EXPECT_EQ(s.attribute(r, c), s.attribute(0, 0)) << c;
                }
                if (mark || edited || (r == 0 && c >= clock_column)) continue;
                const uint16_t now =
                    static_cast<uint16_t>(s.attribute(r, c) << 8 | s.character(r, c));
                EXPECT_EQ(now, before[r * 80 + c]) << "row " << r << " column " << c;
            }
        }
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// After each script the mark is shown (or not) as the sector on show holds
// edits that are not on the disc.
TEST(ModifiedMark, FollowsWhetherTheSectorOnShowDiffersFromTheDisc) {
    struct Case {
        const char* what;
        bool read_only;
        std::function<void(Scenario&)> script;
        bool shown;
    };
    const Case cases[] = {
        {"typed in the ASCII pane", false, [](Scenario& s) { s.key(key_tab).key('x'); }, true},
        {"typed back to what was read", false,
         [](Scenario& s) { s.keys("5A").extended(scan::left).extended(scan::left).keys("EB"); },
         false},
        {"kept over a redraw of another section", false,
         [](Scenario& s) { s.keys("5A").extended(scan::home); }, true},
        {"pasted elsewhere, still unwritten here", false,
         [](Scenario& s) {
             s.keys("5A").extended(scan::alt_p).line("0").line("0").line("9").key('Y');
         },
         true},
        {"pasted onto itself", false,
         [](Scenario& s) {
             s.keys("5A").extended(scan::alt_p).line("").line("").line("").key('Y');
         },
         false},
        {"a write that failed", true,
         [](Scenario& s) { s.keys("5A").extended(scan::alt_w).key('Y').key(key_return); }, true},
        {"written", false, [](Scenario& s) { s.keys("5A").extended(scan::alt_w).key('Y'); }, false},
        {"left with PgDn and back", false,
         [](Scenario& s) { s.keys("5A").extended(scan::page_down).extended(scan::page_up); },
         false},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.map_memory_drive(0, floppy_360(), c.read_only);
        s.key('A');
        c.script(s);
        s.checkpoint([&c](Scenario& s) { EXPECT_EQ(marked(s), c.shown) << c.what; });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0) << c.what;
    }
}

}  // namespace
}  // namespace test
