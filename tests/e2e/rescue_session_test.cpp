// The real binary in tmux on a demo floppy whose first FAT is noise: the
// difference told on row 21, Alt-A (ESC a from the terminal) onto FAT 2, a
// deleted file found as ?LDNOTE.TXT, row 20 decoding its entry, and no byte
// of the image written; then STORY.TXT rebuilt with R in six keys, and a
// name typed again with Y behind it: the Y comes before the question, so
// the rebuilt file is not cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "e2e/demo_copy.h"
#include "support/tmux_session.h"

namespace {

using test::read_file;

// The first FAT copy's two sectors overwritten with noise.
void spoil_first_fat(const test::DemoCopy& copy) {
    std::fstream image(copy.image(), std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(512);
    for (int i = 0; i < 2 * 512; ++i) image.put(static_cast<char>(i * 37 + 11));
}

// Drive A opened (the difference told), Alt-A onto FAT 2, then Ctrl-F `path`.
bool open_on_second_fat(test::TmuxSession& tmux, const std::string& path) {
    if (!tmux.started() || !tmux.wait_for_text("Drive name or RETURN to end:")) return false;
    tmux.send_text("A");
    if (!tmux.wait_for_text("FAT copies differ: 2 sectors")) return false;
    tmux.send_key("M-a");
    if (!tmux.wait_until([&](const std::string&) { return tmux.row(0).substr(44, 5) == "FAT 2"; }))
        return false;
    tmux.send_key("C-f");
    if (!tmux.wait_for_text("File: ")) return false;
    tmux.send_text(path);
    tmux.send_key("Enter");
    return true;
}

TEST(RescueSession, SecondFatAndDeletedFile) {
    test::DemoCopy copy("floppy144.img", "rescue");
    spoil_first_fat(copy);
    const test::Bytes before = read_file(copy.image());
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()}});
    ASSERT_TRUE(open_on_second_fat(tmux, "?ldnote.txt"));
    ASSERT_TRUE(tmux.wait_for_text("Filename: ?LDNOTE .TXT  (deleted)"));
    EXPECT_NE(tmux.row(1).find("Cluster: 013A"), std::string::npos);

    tmux.send_key("M-r");  // the root: OLDNOTE.TXT's entry is the fifth
    for (int k = 0; k < 8; ++k) tmux.send_key("Down");
    ASSERT_TRUE(
        tmux.wait_for_text("?LDNOTE.TXT deleted  A  cluster 013A  761 bytes  2024-06-01 10:00:00"));

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
    EXPECT_EQ(tmux.exit_status(), 0);
    EXPECT_EQ(read_file(copy.image()), before);
}

TEST(RescueSession, RestOfFileInSixKeysAndNoFileCutUnasked) {
    test::DemoCopy copy("floppy144.img", "rest");
    const std::string original = copy.file("original.txt").string();
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mtype -i '" + copy.image().string() +
                           "' ::RESCUE/STORY.TXT > '" + original + "'")
                              .c_str()),
              0);
    spoil_first_fat(copy);
    const std::string rebuilt = copy.file("story.txt").string();
    test::TmuxSession tmux("cd '" + copy.file("").string() + "' && exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()}});
    ASSERT_TRUE(open_on_second_fat(tmux, "RESCUE\\STORY.TXT"));
    ASSERT_TRUE(tmux.wait_for_text("Filename: STORY   .TXT"));

    tmux.send_key("M-m");  // 1
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_text("story.txt");
    tmux.send_key("Enter");  // 2
    ASSERT_TRUE(tmux.wait_for_text("R to write the rest,"));
    tmux.send_text("r");  // 3
    ASSERT_TRUE(tmux.wait_for_text("Cut the file to 5332 bytes (STORY.TXT)? Y, N or a size:"));
    tmux.send_text("y");     // 4
    tmux.send_key("Enter");  // 5
    ASSERT_TRUE(tmux.wait_for_text("STORY.TXT closed: 5332 bytes"));
    tmux.send_text(" ");  // 6
    ASSERT_TRUE(tmux.wait_until([&](const std::string& screen) {
        return screen.find("closed: 5332 bytes") == std::string::npos;
    }));
    EXPECT_EQ(read_file(rebuilt), read_file(original));

    tmux.send_key("M-m");
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_text("story.txt\ry");  // the y arrives with the name
    ASSERT_TRUE(tmux.wait_for_text("exists (5,332 bytes) - press Y to overwrite it"));
    tmux.send_text("n");
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_key("Enter");
    EXPECT_EQ(read_file(rebuilt), read_file(original));

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
    EXPECT_EQ(tmux.exit_status(), 0);
}

}  // namespace
