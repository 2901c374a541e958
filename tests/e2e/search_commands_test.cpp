// The real binary in tmux on the 1.44 MB demo disc: a string search checked
// against grep, a fragmented file rebuilt cluster by cluster and checked
// against mcopy, and a shell command with the editor coming back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e/demo_copy.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test::command_output;

// Pads with zeros to at least `digits` upper-case digits, as the status rows show numbers:
// hex(314, 4) gives "013A". The buffer leaves room for seven digits.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Each test starts in the sector view of drive A and must end there too, since TearDown's Escape
// has to lead to the drive prompt, where an empty answer ends the editor with status 0.
class SearchCommandsOnDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_text("A");
        ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    }
    void TearDown() override {
        tmux.send_key("Escape");
        EXPECT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_key("Enter");
        EXPECT_TRUE(tmux.wait_for_end());
        EXPECT_EQ(tmux.exit_status(), 0);
    }
    // Waits for the prompt first, so that the keys cannot go to whatever was on the screen before
    // it. An empty `text` sends Return alone.
    void answer(const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(tmux.wait_for_text(prompt));
        if (!text.empty()) tmux.send_text(text);
        tmux.send_key("Enter");
    }

    // Declared before `tmux`, whose initializer takes the image path from it; the session is also
    // destroyed first, while the copy still exists.
    test::DemoCopy demo{"floppy144.img", "search-e2e"};
    test::TmuxSession tmux{"exec " MORVANE_BINARY, {{"MORVANE_A", demo.image().string()}}};
};

TEST_F(SearchCommandsOnDemo, StringSearchStopsWhereGrepFindsIt) {
    const std::string needle = "THE END OF THE STORY.";
    // With -o, -b gives the byte offset of the match itself, not of its line. The output is
    // "offset:text", and stoul below stops at the colon.
    const std::string found =
        command_output("grep -obUaF '" + needle + "' '" + demo.image().string() + "' | head -1");
    ASSERT_FALSE(found.empty());
    const unsigned offset = static_cast<unsigned>(std::stoul(found));
    // Offset 70005, for example, is byte 373 of sector 136 (0088 on the screen): section 2, cell
    // 117, so the cursor belongs on row 10, column 21.
    const unsigned sector = offset / 512, in_sector = offset % 512;

    tmux.send_key("M-f");
    answer("String: ", needle);
    answer("Search mask (precede by # for decimal): ", "");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: " + hex(sector, 4)));
    EXPECT_TRUE(tmux.wait_for_text("SECTION " + std::to_string(in_sector / 256 + 1) + " OF 2"));
    const unsigned cell = in_sector % 256;
    const test::TmuxSession::Cursor cursor = tmux.cursor();
    EXPECT_EQ(cursor.row, static_cast<int>(3 + cell / 16));
    // Six columns of offset come before the first byte, and each byte takes two digits and a
    // space.
    EXPECT_EQ(cursor.column, static_cast<int>(6 + 3 * (cell % 16)));
}

// The clusters of the fragmented file as mshowfat lists them, visited with
// "select new cluster" and appended with C; the built file is whole clusters,
// so it is the file followed by the rest of its last cluster.
TEST_F(SearchCommandsOnDemo, FragmentedFileRebuiltClusterByCluster) {
    const std::string path = "::RESCUE/STORY.TXT";
    const std::string image = "'" + demo.image().string() + "'";
    const std::string chain =
        command_output("MTOOLS_SKIP_CHECK=1 mshowfat -i " + image + " " + path);
    std::vector<unsigned> clusters;
    // Matches a single cluster or a range: "<5-7> <20>" gives 5, 6, 7, 20, in file order. Group 3
    // is matched for a range only.
    const std::regex run("<([0-9]+)(-([0-9]+))?>");
    for (auto it = std::sregex_iterator(chain.begin(), chain.end(), run);
         it != std::sregex_iterator(); ++it) {
        const unsigned first = std::stoul((*it)[1]);
        const unsigned last = (*it)[3].matched ? std::stoul((*it)[3]) : first;
        for (unsigned c = first; c <= last; ++c) clusters.push_back(c);
    }
    ASSERT_GT(clusters.size(), 4u) << chain;

    const fs::path expected = demo.file("expected.txt");
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + image + " " + path + " '" +
                           expected.string() + "'")
                              .c_str()),
              0);
    const fs::path rebuilt = demo.file("rebuilt.txt");
    for (size_t i = 0; i < clusters.size(); ++i) {
        tmux.send_key("M-c");
        // mshowfat lists decimal numbers, hence the #, while the status row shows hex: "#314" is
        // awaited as "Cluster: 013A".
        answer("New cluster (precede by # for decimal): ", "#" + std::to_string(clusters[i]));
        ASSERT_TRUE(tmux.wait_for_text("Cluster: " + hex(clusters[i], 4)));
        tmux.send_key("M-m");
        // The name is asked for once; the output then stays open across the clusters until X
        // closes it.
        if (i == 0) answer("Output file: ", rebuilt.string());
        ASSERT_TRUE(tmux.wait_for_text("C to write this cluster,"));
        tmux.send_text("c");
        // The menu must be gone before the next Alt key, which it could otherwise take as its
        // answer.
        ASSERT_TRUE(tmux.wait_until([](const std::string& screen) {
            return screen.find("C to write this cluster,") == std::string::npos;
        }));
    }
    tmux.send_key("M-m");
    ASSERT_TRUE(tmux.wait_for_text("X to close the file or Q to quit"));
    tmux.send_text("x");
    ASSERT_TRUE(tmux.wait_until([](const std::string& screen) {
        return screen.find("X to close the file") == std::string::npos;
    }));

    const Bytes want = test::read_file(expected);
    Bytes got = test::read_file(rebuilt);
    // A cluster is one 512-byte sector on this disc. A file of 5332 bytes fills 11 clusters, 5632
    // bytes, and the resize below drops the last 300. The size check before it makes sure that the
    // resize only shortens.
    ASSERT_EQ(got.size(), clusters.size() * 512);
    ASSERT_GE(got.size(), want.size());
    got.resize(want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(SearchCommandsOnDemo, ShellCommandAndBack) {
    // Taken before the command runs, to compare with the row once the editor is back.
    const std::string status_line = tmux.row(1);
    tmux.send_key("M-e");
    answer("Command: ", "echo hello");
    ASSERT_TRUE(tmux.wait_for_text("please press a key"));
    EXPECT_NE(tmux.screen().find("hello"), std::string::npos);
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    EXPECT_TRUE(tmux.wait_until([&](const std::string&) { return tmux.row(1) == status_line; }));
    // Checked after the status row has returned, as the command's output stays on show until the
    // editor redraws.
    EXPECT_EQ(tmux.screen().find("hello"), std::string::npos);
}

}  // namespace
