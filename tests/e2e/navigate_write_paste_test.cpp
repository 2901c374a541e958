// The real binary in tmux: a typed logical sector, an edited byte written
// with Alt-W, and a sector pasted onto another, checked in the image file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/demo_copy.h"
#include "state/logical_sector.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Edits and pastes sectors of a floppy image through the keyboard, then compares the whole file
// with an expected image built in memory, so a stray change anywhere fails the test. The helpers
// run in order: open the drive, go to a sector, answer the write question, quit. The file is read
// after quit has seen the program end.
constexpr size_t sector_size = 512;
constexpr size_t last_sector = 2879;  // of the 1.44 MB demo disc
constexpr size_t first_data = 33;

using test::DemoCopy;
using test::read_file;

void open_drive_a(test::TmuxSession& tmux) {
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
}

// The answer and the number shown are passed apart because their forms differ: "#2879" is typed in
// decimal and comes back as 0B3F, while a plain "21" is taken as hexadecimal.
void go_to_logical_sector(test::TmuxSession& tmux, const std::string& answer,
                          const std::string& shown) {
    tmux.send_key("M-l");
    ASSERT_TRUE(tmux.wait_for_text("New logical sector (precede by # for decimal): "));
    tmux.send_text(answer);
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: " + shown));
}

// The question names sector, track and side, so a wrong target fails here before Y is sent.
// Waiting for it to vanish keeps the next key from reaching the prompt.
void confirm(test::TmuxSession& tmux, const std::string& question) {
    ASSERT_TRUE(tmux.wait_for_text(question));
    tmux.send_text("Y");
    ASSERT_TRUE(tmux.wait_until(
        [&](const std::string& screen) { return screen.find(question) == std::string::npos; }));
}

void quit(test::TmuxSession& tmux) {
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
}

TEST(NavigateEndToEnd, EditedByteWrittenWithAltW) {
    DemoCopy copy("floppy144.img", "write");
    const Bytes before = read_file(copy.image());
    ASSERT_EQ(before.size(), 2880 * sector_size);
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()}});
    ASSERT_TRUE(tmux.started());
    open_drive_a(tmux);
    go_to_logical_sector(tmux, "#2879", "0B3F");
    // Picks a value the byte does not already hold, since otherwise a write that never happened
    // would pass the comparison.
    const uint8_t value = before[last_sector * sector_size + 1] == 0x5A ? 0xA5 : 0x5A;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    // The cursor moves one hex digit a key, from the high digit of byte 0 over its low digit.
    tmux.send_key("Right");
    tmux.send_key("Right");  // byte 1, high digit
    tmux.send_text(digits);
    tmux.send_key("M-w");
    // The numbers are hexadecimal: sector 18 of track 79 on side 1 is (79 * 2 + 1) * 18 + 17 =
    // 2879.
    confirm(tmux, "Press Y to write sector 12 track 004F side 1:");
    quit(tmux);

    Bytes expected = before;
    // Byte 2879 * 512 + 1 = 1,474,049 of the 1,474,560 in the image.
    expected[last_sector * sector_size + 1] = value;
    EXPECT_TRUE(read_file(copy.image()) == expected);
    EXPECT_TRUE(copy.fsck_accepts());
}

TEST(NavigateEndToEnd, SectorPastedOntoAnother) {
    DemoCopy copy("floppy144.img", "paste");
    const Bytes before = read_file(copy.image());
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()}});
    ASSERT_TRUE(tmux.started());
    open_drive_a(tmux);
    // 21h is 33, the first_data sector that the expected image is built from.
    go_to_logical_sector(tmux, "21", "0021");
    tmux.send_key("M-p");
    ASSERT_TRUE(tmux.wait_for_text("New side (precede by # for decimal): "));
    tmux.send_text("1");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("New track (precede by # for decimal): "));
    tmux.send_text("4F");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("New sector (precede by # for decimal): "));
    tmux.send_text("#18");
    tmux.send_key("Enter");
    confirm(tmux, "Press Y to write sector 12 track 004F side 1:");
    // Back at the sector that was being edited: the next one follows it.
    tmux.send_key("NPage");
    EXPECT_TRUE(tmux.wait_for_text("Logical sector: 0022"));
    quit(tmux);

    Bytes expected = before;
    // The 512 bytes from 16,896 on are laid over those from 1,474,048 on. The source is the image
    // read before the session, so a change to sector 33 itself would show up as well.
    std::copy(before.begin() + first_data * sector_size,
              before.begin() + (first_data + 1) * sector_size,
              expected.begin() + last_sector * sector_size);
    EXPECT_TRUE(read_file(copy.image()) == expected);
}

}  // namespace
