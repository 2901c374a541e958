// The real binary in tmux on the demo disc of non-DOS format: refused,
// described by hand, shown and stepped by head, track and sector, helped,
// and a byte written back at its place in the image file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

// Plays one long session on a disc image the editor does not recognise and compares the screen
// with the image bytes read beforehand. The geometry is typed in at the prompts, so both constants
// have to agree with those answers, and the byte offsets are worked out from them. The file itself
// is compared after the program has ended, against the earlier bytes with one of them changed.
constexpr size_t sector_size = 256;
constexpr size_t sectors_per_track = 16;

// The first dump line of a sector as the editor shows it.
std::string first_dump_line(const Bytes& image, size_t logical_sector) {
    // Five characters here and sixteen times " XX" make 53, the width the test cuts from row 3.
    // The index is not checked, so the image must hold the whole sector.
    std::string line = "0000 ";
    for (size_t i = 0; i < 16; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", image[logical_sector * sector_size + i]);
        line += hex;
    }
    return line;
}

// Waits for the question before typing, so that the keys cannot go to an earlier prompt. Empty
// text sends Enter alone, which takes what the editor offers. A failed assertion returns from this
// helper, not from the test that called it.
void answer(test::TmuxSession& tmux, const std::string& question, const std::string& text) {
    ASSERT_TRUE(tmux.wait_for_text(question));
    if (!text.empty()) tmux.send_text(text);
    tmux.send_key("Enter");
}

TEST(HelpRawFormatEndToEnd, NonDosDiscDescribedAndEdited) {
    const test::DemoCopy copy("nondos.img", "raw");
    const fs::path& image = copy.image();
    const Bytes before = test::read_file(image);
    // 40 * 16 * 256 = 163,840 bytes, which keeps the sectors 0 and 16 read below inside the image.
    ASSERT_EQ(before.size(), 40 * sectors_per_track * sector_size);

    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image.string()}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Disc error - unrecognised format/no disc"));
    ASSERT_TRUE(tmux.wait_for_text("(Y/N)"));
    tmux.send_text("y");
    answer(tmux, "Please select number of sides:", "");
    answer(tmux, "Please select physical sector size in bytes:", "");
    answer(tmux, "Number of tracks: ", "40");
    answer(tmux, "First sector: ", "0");
    answer(tmux, "Physical sectors per track: ", "16");

    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 000  Sector: 00"));
    EXPECT_EQ(tmux.row(3).substr(0, 53), first_dump_line(before, 0));
    EXPECT_EQ(tmux.row(3).substr(55, 16), "TRACK 00 SECTOR ");

    // The statistics page shows the described geometry.
    tmux.send_key("F1");
    ASSERT_TRUE(tmux.wait_for_text("MORVANE Help Menu  Page 1"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("MORVANE Help Menu  Page 2"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("DISC STATISTICS"));
    EXPECT_NE(tmux.screen().find("Bytes Per Sector:      256"), std::string::npos);
    EXPECT_NE(tmux.screen().find("Sectors Per Track:      16"), std::string::npos);
    EXPECT_NE(tmux.screen().find("Tracks Per Head:        40"), std::string::npos);
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 000  Sector: 00"));

    // Sixteen sectors on: the first sector of the next track.
    for (size_t i = 0; i < sectors_per_track; ++i) tmux.send_key("NPage");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 001  Sector: 00"));
    // Logical sector 16 starts at byte 16 * 256 = 4096.
    EXPECT_EQ(tmux.row(3).substr(0, 53), first_dump_line(before, sectors_per_track));
    EXPECT_EQ(tmux.row(3).substr(55, 16), "TRACK 01 SECTOR ");

    tmux.send_key("Down");  // byte 16
    tmux.send_text("C3");
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector 00 track 0001 side 0:"));
    tmux.send_text("Y");
    // Escape must not be sent while the question is still up.
    ASSERT_TRUE(tmux.wait_until(
        [](const std::string& s) { return s.find("Press Y to write") == std::string::npos; }));
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());

    Bytes expected = before;
    // 4096 for the sector plus 16 for the cursor gives byte 4112.
    expected[sectors_per_track * sector_size + 16] = 0xC3;
    EXPECT_TRUE(test::read_file(image) == expected);
}

}  // namespace
