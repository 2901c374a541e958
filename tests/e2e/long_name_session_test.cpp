// The real binary in tmux on a floppy mcopy filled with long names: Ctrl-F by
// a long path typed in another case with "/", the long name shown after the
// short one and cut with an ellipsis before column 80, a click on the long
// name asking for a file as the owner's field does, and a deleted file found
// by its long name and by the short name its slots restore, and rebuilt
// to its exact bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.h"
#include "support/tmux_session.h"

namespace {

const char make_floppy[] = R"(set -e
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8
mkfs.fat -C -F 12 disc.img 1440 >/dev/null
mkdir "My Documents"
echo hello > "My Documents/A very long file name.txt"
echo long > "A name far too long for the status line, which cuts it short with dots.txt"
echo "old note body" > "Old note.txt"
echo accents > "Résumé été.txt"
mcopy -s -i disc.img "My Documents" "A name far"* "Old note.txt" "Résumé été.txt" ::
mdel -i disc.img "::Old note.txt"
)";

bool row_has(const test::TmuxSession& tmux, int row, const std::string& text) {
    return tmux.wait_until(
        [&](const std::string&) { return tmux.row(row).find(text) != std::string::npos; });
}

void find_file(test::TmuxSession& tmux, const std::string& path) {
    tmux.send_key("C-f");
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_text(path);
    tmux.send_key("Enter");
}

TEST(LongNameSession, FoundByLongPathShownAndDeletedNamesRestored) {
    test::ScratchDirectory scratch("names");
    ASSERT_EQ(std::system(("cd " + scratch.path() + " && sh -c '" + make_floppy + "'").c_str()), 0);
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", scratch.path() + "/disc.img"}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Cluster: ****"));

    find_file(tmux, "my documents/a very long FILE NAME.TXT");
    ASSERT_TRUE(row_has(tmux, 2, "Filename: AVERYL~1.TXT  A very long file name.txt"));
    EXPECT_TRUE(tmux.wait_for_text("hello"));

    find_file(tmux, "A name far too long for the status line, which cuts it short with dots.txt");
    ASSERT_TRUE(row_has(tmux, 2, "Filename: ANAMEF~1.TXT  A name far too long"));
    std::string row = tmux.row(2);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row.size(), 79u) << row;
    EXPECT_EQ(row.substr(row.size() - 3), "...") << row;

    // The owner's field runs on under the long name: a click there asks for
    // a file.
    ASSERT_EQ(tmux.screen().find("File: "), std::string::npos);
    tmux.send_mouse_press(0, 70, 2);
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_key("Enter");

    // Latin-1 letters compare without regard to case too.
    find_file(tmux, "RÉSUMÉ ÉTÉ.TXT");
    ASSERT_TRUE(tmux.wait_for_text("accents"));
    EXPECT_NE(tmux.row(2).find("Résumé été.txt"), std::string::npos) << tmux.row(2);

    find_file(tmux, "?LD NOTE.TXT");
    ASSERT_TRUE(
        row_has(tmux, 2, "Filename: OLDNOT~1.TXT  (deleted; first letter from its long name)"));
    EXPECT_TRUE(tmux.wait_for_text("old note body"));
    tmux.send_key("M-r");
    find_file(tmux, "oldnot~1.txt");
    ASSERT_TRUE(row_has(tmux, 2, "Filename: OLDNOT~1.TXT  (deleted;"));
    EXPECT_TRUE(tmux.wait_for_text("old note body"));

    // Rebuilt to its exact bytes, the cut naming it by its long name.
    const std::string rebuilt = scratch.path() + "/rebuilt.txt";
    tmux.send_key("M-m");
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_text(rebuilt);
    tmux.send_key("Enter");
    tmux.send_text("R");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to append them"));
    tmux.send_text("Y");
    ASSERT_TRUE(tmux.wait_for_text("Cut the file to 14 bytes (Old note.txt)?"));
    tmux.send_text("Y");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("closed: 14 bytes"));
    std::ifstream in(rebuilt, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old note body\n");
}

}  // namespace
