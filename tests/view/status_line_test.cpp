// The status line: paging redraws only its digits (with the mouse pointer
// shown too) and no more than that, and a click answers to the field drawn
// under it.
#include "view/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor_scenario.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "view/sector_view.h"

namespace test {
namespace {

TEST(StatusLine, PagingRedrawsOnlyTheDigits) {
    // The first sectors of the demo hard disc (boot sector, FATs, root) have
    // no cluster, so ten PgDn change only numbers.
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "no mouse");
        Scenario s;
        s.map_image_file(0, std::string(MORVANE_DEMO_DIR) + "/harddisc.img", true);
        s.set_mouse_present(mouse);
        uint32_t before = 0;
        s.key('A').checkpoint([&before](Scenario&) { before = status_line_whole_draws(); });
        for (int k = 0; k < 10; ++k) s.extended(scan::page_down);
        s.checkpoint([&before, mouse](Scenario& t) {
            EXPECT_EQ(status_line_whole_draws(), before);
            EXPECT_EQ(t.text(1, 43, 20), "Logical sector: 000A");
            EXPECT_EQ(t.text(0, 65, 4), mouse ? "Help" : "    ");
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

TEST(StatusLine, ANumberThatLosesADigitRedrawsWhatFollowsIt) {
    struct Case {
        const char* name;
        uint16_t dos_format, wide;
        uint32_t from, to;  // tracks
        const char* shown;
    };
    const Case cases[] = {
        {"small layout", 0, 0, 0x1000, 0xFFF, "Track: FFF  Sector: 21"},
        {"wide layout", 1, 1, 0x100000, 0xFFFFF, "Track: FFFFF  Sector: 21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.run_code([&c] {
            video_init();  // the text buffer the kept cells are compared with
            disc.status.dos_format = c.dos_format;
            disc.geometry.wide = c.wide;
            disc.position.sector = 0x21;
            disc.position.track = c.from;
            draw_status_line();
            disc.position.track = c.to;
            draw_status_line();
        });
        const std::string updated = s.row(1) + s.row(2);
        EXPECT_NE(updated.find(c.shown), std::string::npos) << updated;
        s.run_code([] {
            reset_status_line();
            draw_status_line();
        });
        EXPECT_EQ(updated, s.row(1) + s.row(2));
    }
}

// The column where `label` begins on `row` of the screen, or -1.
int column_of(const Scenario& s, int row, const std::string& label) {
    const size_t at = s.row(row).find(label);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

TEST(StatusLine, ClicksAnswerToTheFieldsAsDrawn) {
    struct Field {
        const char* label;
        int left, right;  // commands
    };
    const Field fields[] = {
        {"Drive: ", cmd_finish_edit, cmd_finish_edit},
        {"Side: ", cmd_cycle_sides, cmd_cycle_sides},
        {"Track: ", cmd_next_track, cmd_previous_track},
        {"Sector: ", cmd_next_sector, cmd_previous_sector},
        {"Logical sector: ", cmd_next_sector, cmd_previous_sector},
        {"Cluster: ", cmd_next_cluster, cmd_previous_cluster},
    };
    struct Case {
        const char* name;
        uint32_t track;
        uint16_t dos_format, wide;
        size_t shown;  // fields of the table drawn
    };
    // A four-digit track moves every field after it one column right.
    const Case cases[] = {
        {"MS-DOS disc", 0x12, 1, 0, 6},
        {"four-digit track", 0x1000, 1, 0, 6},
        {"hand-described disc", 0x1000, 0, 0, 4},
        {"wide layout", 0x12345, 1, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.run_code([&] {
            disc.position.track = c.track;
            disc.position.sector = 0x21;
            disc.status.dos_format = c.dos_format;
            disc.geometry.wide = c.wide;
            draw_status_line();
        });
        for (size_t k = 0; k < std::size(fields); ++k) {
            const Field& f = fields[k];
            SCOPED_TRACE(f.label);
            const int row = column_of(s, 1, f.label) >= 0 ? 1 : 2;
            const int first = column_of(s, row, f.label);
            ASSERT_EQ(first >= 0, k < c.shown);
            if (first < 0) continue;
            // The field runs to the gap before the next one, or to the row's text end.
            const int next = k + 1 < c.shown ? column_of(s, row, fields[k + 1].label) : -1;
            const int last =
                next >= 0 ? next - 3 : static_cast<int>(s.row(row).find_last_not_of(' '));
            s.run_code([&] {
                EXPECT_EQ(status_line_key_at(row, first, 0), key_table[f.left]);
                EXPECT_EQ(status_line_key_at(row, last, 1), key_table[f.right]);
                EXPECT_EQ(status_line_key_at(row, last + 1, 0), 0);
                if (first > 0) {
                    EXPECT_EQ(status_line_key_at(row, first - 1, 0), 0);
                }
            });
        }
    }
}

}  // namespace
}  // namespace test
