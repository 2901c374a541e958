// The real binary in tmux on the demo floppy: Alt-O (ESC o from the
// terminal) opens the map, a click on a cell of RESCUE\STORY.TXT lands on
// that cell's first sector, the map then marks the file's fragments as the
// file on show, the keys and the wheel move and zoom, Esc goes back to the
// sector as it was, and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "e2e/demo_copy.h"
#include "support/tmux_session.h"

namespace {

using test::read_file;

bool row_shows(const test::TmuxSession& tmux, int row, const std::string& text) {
    return tmux.wait_until(
        [&](const std::string&) { return tmux.row(row).find(text) != std::string::npos; });
}

TEST(DiscMapSession, AClickOnACellGoesToItsFirstSector) {
    test::DemoCopy copy("floppy144.img", "disc-map");
    const test::Bytes before = read_file(copy.image());
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(row_shows(tmux, 1, "Logical sector: 0000"));

    tmux.send_key("M-o");
    ASSERT_TRUE(row_shows(tmux, 24, "1 cell = 2 clusters"));
    EXPECT_EQ(tmux.row(23).substr(0, 37), "sectors 0000-0001: boot sector, FAT 1");
    EXPECT_EQ(tmux.cursor().row, 1);
    EXPECT_EQ(tmux.cursor().column, 0);

    // Row 3, column 6: cell 166, the 17 cells of the system area and then
    // two clusters a cell from cluster 2, so clusters 300 and 301 (12Ch),
    // the first of STORY.TXT, on logical sector 33 + 298 (14Bh).
    tmux.send_mouse_press(0, 6, 3);
    ASSERT_TRUE(row_shows(tmux, 1, "Logical sector: 014B  Cluster: 012C"));
    EXPECT_EQ(tmux.row(2).substr(0, 22), "Filename: STORY   .TXT");

    tmux.send_key("M-o");
    ASSERT_TRUE(row_shows(tmux, 23, "clusters 012C-012D: STORY.TXT"));
    // Its fragments, 300-303, 310-313 and 320-322, as the file on show.
    EXPECT_EQ(tmux.row(3).substr(6, 12), "@@###@@?..@@");
    EXPECT_EQ(tmux.cursor().row, 3);
    EXPECT_EQ(tmux.cursor().column, 6);

    tmux.send_key("Right");
    ASSERT_TRUE(row_shows(tmux, 23, "clusters 012E-012F: STORY.TXT"));
    tmux.send_text("+");
    ASSERT_TRUE(row_shows(tmux, 24, "1 cell = 1 cluster "));
    EXPECT_EQ(tmux.row(23).substr(0, 24), "cluster 012E: STORY.TXT ");
    // The wheel moves a row (80 cells) at a time.
    tmux.send_bytes({0x1b, '[', 'M', 0x61, 0x24, 0x28});
    ASSERT_TRUE(row_shows(tmux, 23, "cluster 017E: "));
    tmux.send_bytes({0x1b, '[', 'M', 0x60, 0x24, 0x28});
    ASSERT_TRUE(row_shows(tmux, 23, "cluster 012E: STORY.TXT"));

    tmux.send_key("Escape");
    ASSERT_TRUE(row_shows(tmux, 1, "Logical sector: 014B  Cluster: 012C"));
    EXPECT_EQ(tmux.row(0).substr(0, 25), "MS-DOS DISC SECTOR EDITOR");

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
    EXPECT_EQ(tmux.exit_status(), 0);
    EXPECT_EQ(read_file(copy.image()), before);
}

}  // namespace
