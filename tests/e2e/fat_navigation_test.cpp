// The real binary in tmux on a copy of the demo hard disc: a nested path with
// Ctrl-F, the scattered file's chain walked with > and <, the root with
// Alt-R, a typed cluster with Alt-C, and Alt-U; the image is left untouched.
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

class FatNavigationSession : public ::testing::Test {
  protected:
    test::DemoCopy copy_{"harddisc.img", "fat"};
    const fs::path& image_ = copy_.image();

    // Waits until the status line shows `cluster` in its cluster field and
    // `row2` on row 2 (a two-digit side pushes it one column right).
    static bool status_shows(const test::TmuxSession& tmux, const std::string& cluster,
                             const std::string& row2) {
        return tmux.wait_until([&](const std::string&) {
            return tmux.row(1).find("Cluster: " + cluster) != std::string::npos &&
                   tmux.row(2).find(row2) != std::string::npos;
        });
    }
};

TEST_F(FatNavigationSession, NamedFileChainRootAndCluster) {
    const Bytes before = read_file(image_);
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_C", image_.string()}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("C");
    ASSERT_TRUE(tmux.wait_for_text("Cluster: ****"));

    // ARCHIVE\SCATTER.TXT lies in clusters 1500-1503, 5200-5202, 3300-3305, 9000.
    tmux.send_key("C-f");
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_text("archive\\scatter.txt");
    tmux.send_key("Enter");
    const std::string scatter = "Filename: SCATTER .TXT";
    ASSERT_TRUE(status_shows(tmux, "05DC", scatter));
    EXPECT_EQ(tmux.row(3).substr(0, 4), "0000");

    const char* forwards[] = {"05DD", "05DE", "05DF", "1450"};
    for (const char* cluster : forwards) {
        tmux.send_text(">");
        ASSERT_TRUE(status_shows(tmux, cluster, scatter)) << cluster << "\n" << tmux.screen();
    }
    tmux.send_text("<");
    ASSERT_TRUE(status_shows(tmux, "05DF", scatter));

    tmux.send_key("M-r");
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
        return tmux.row(1).find("Cluster: ****") != std::string::npos;
    }));

    tmux.send_key("M-c");
    ASSERT_TRUE(tmux.wait_for_text("New cluster (precede by # for decimal): "));
    tmux.send_text("2328");
    tmux.send_key("Enter");
    ASSERT_TRUE(status_shows(tmux, "2328", scatter));
    // The last cluster of the file: > stays.
    tmux.send_text(">");
    tmux.send_key("M-u");
    ASSERT_TRUE(status_shows(tmux, "2328", scatter));

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
    EXPECT_TRUE(read_file(image_) == before);
}

}  // namespace
