// The real binary in tmux on a copy of the 1.44 MB demo floppy: pick drive A,
// step a sector, edit a byte in each pane, cycle the section and the side,
// finish, quit; the terminal must be left clean and the image untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/demo_copy.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test::read_file;

class EditorSession : public ::testing::Test {
  protected:
    test::DemoCopy copy_{"floppy144.img", "editor"};
    const fs::path& image_ = copy_.image();

    // Waits until row `r` starts with `text`.
    static bool row_shows(const test::TmuxSession& tmux, int r, const std::string& text) {
        return tmux.wait_until(
            [&](const std::string&) { return tmux.row(r).compare(0, text.size(), text) == 0; });
    }
};

TEST_F(EditorSession, MovesEditsCyclesAndLeavesTheTerminalClean) {
    const Bytes before = read_file(image_);
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image_.string()}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    EXPECT_EQ(tmux.row(0).substr(0, 25), "MS-DOS DISC SECTOR EDITOR");

    tmux.send_text("A");
    ASSERT_TRUE(row_shows(tmux, 1, "Drive: A  Side: 0  Track: 000  Sector: 01"));
    EXPECT_EQ(tmux.row(3).substr(0, 4), "0000");

    tmux.send_key("NPage");
    ASSERT_TRUE(row_shows(tmux, 1, "Drive: A  Side: 0  Track: 000  Sector: 02"));

    tmux.send_text("41");
    ASSERT_TRUE(row_shows(tmux, 3, "0000  41"));
    EXPECT_EQ(tmux.row(3).substr(55, 1), "A");
    EXPECT_EQ(tmux.cursor().row, 3);
    EXPECT_EQ(tmux.cursor().column, 9);

    tmux.send_key("Tab");
    tmux.send_text("z");
    ASSERT_TRUE(
        tmux.wait_until([&](const std::string&) { return tmux.row(3).substr(55, 2) == "Az"; }));
    EXPECT_EQ(tmux.row(3).substr(6, 5), "41 7A");
    EXPECT_EQ(tmux.cursor().column, 57);

    tmux.send_key("Home");
    ASSERT_TRUE(tmux.wait_for_text("SECTION 2 OF 2"));
    EXPECT_EQ(tmux.row(3).substr(0, 4), "0100");
    tmux.send_key("Home");
    ASSERT_TRUE(tmux.wait_for_text("SECTION 1 OF 2"));
    EXPECT_EQ(tmux.row(3).substr(0, 11), "0000  41 7A");

    tmux.send_key("End");
    ASSERT_TRUE(row_shows(tmux, 1, "Drive: A  Side: 1  Track: 000  Sector: 02"));
    tmux.send_mouse_press(0, 35, 1);  // the sector field: next sector
    ASSERT_TRUE(row_shows(tmux, 1, "Drive: A  Side: 1  Track: 000  Sector: 03"));

    tmux.send_key("Escape");
    ASSERT_TRUE(row_shows(tmux, 1, "Drive name or RETURN to end: "));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
    EXPECT_EQ(tmux.exit_status(), 0);

    // Clean: the normal screen back, mouse reporting and keypad mode off.
    EXPECT_EQ(tmux.tmux({"display", "-p", "-t", "main",
                         "#{alternate_on}#{mouse_standard_flag}#{keypad_flag}"}),
              "000\n");
    EXPECT_EQ(tmux.screen().find("MS-DOS DISC SECTOR EDITOR"), std::string::npos);
    EXPECT_EQ(read_file(image_), before);
}

}  // namespace
