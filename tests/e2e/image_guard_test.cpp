// The real binary on an image that others touch: a second editor that would
// write it is refused before it takes the terminal (read-only mappings share
// it), and a write to an image that was deleted, replaced or cut short while
// open fails with nothing written anywhere and no file grown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/demo_copy.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::read_file;

constexpr size_t sector_size = 512;

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string second_editor(const std::string& mapping) {
    return "env -i MORVANE_A='" + mapping + "' '" MORVANE_BINARY "' </dev/null";
}

// One editor holds the image; a second one starts beside it.
TEST(ImageGuardEndToEnd, SecondWriterIsRefusedReadersShare) {
    struct Case {
        const char* name;
        std::string first, second;  // mapping prefixes
        bool refused;
    };
    const Case cases[] = {
        {"writer beside a writer", "", "", true},
        {"writer beside a reader", "ro:", "", true},
        {"reader beside a reader", "ro:", "ro:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DemoCopy copy("floppy144.img", "guard");
        const std::string image = copy.image().string();
        test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", c.first + image}});
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        const test::CommandRun run = test::run_command(second_editor(c.second + image));
        EXPECT_EQ(run.status, 2) << run.output;  // refused, or no terminal to take
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "the terminal was touched";
        if (c.refused) {
            EXPECT_NE(run.output.find("drive A (MORVANE_A=" + c.second + image + "): " + image +
                                      " is locked by another program"),
                      std::string::npos)
                << run.output;
        } else {
            EXPECT_NE(run.output.find("needs a terminal"), std::string::npos) << run.output;
        }
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_end());
    }
}

// The image changes under an open editor; its write of sector 200 fails with
// the status shown and the cause under it, and every file is as the other
// party left it.
TEST(ImageGuardEndToEnd, WriteToAnImageThatChangedUnderTheEditorFails) {
    struct Case {
        const char* name;
        const char* status;  // in "Disc write error - ..."
        const char* cause;   // on the message row
        // What happens to the image; returns the bytes the path should hold.
        Bytes (*change)(const fs::path& image);
    };
    const Case cases[] = {
        {"deleted", "Undefined error", "the image file has been deleted or renamed",
         [](const fs::path& image) {
             fs::remove(image);
             return Bytes{};
         }},
        {"replaced", "Undefined error", "the image file has been replaced by another",
         [](const fs::path& image) {
             const Bytes other(read_file(image).size(), 0x6B);
             const fs::path next = image.string() + ".new";
             write_file(next, other);
             fs::rename(next, image);
             return other;
         }},
        {"cut to 100 sectors", "Sector not found", "the image file has shrunk",
         [](const fs::path& image) {
             fs::resize_file(image, 100 * sector_size);
             return read_file(image);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DemoCopy copy("floppy144.img", "changed");
        test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()}});
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_text("A");
        ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
        tmux.send_key("M-l");
        ASSERT_TRUE(tmux.wait_for_text("New logical sector"));
        tmux.send_text("#200");
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Logical sector: 00C8"));

        const Bytes expected = c.change(copy.image());
        tmux.send_text("99");
        tmux.send_key("M-w");
        ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector"));
        tmux.send_text("Y");
        EXPECT_TRUE(tmux.wait_for_text(std::string("Disc write error - ") + c.status))
            << tmux.screen();
        EXPECT_EQ(tmux.row(22).rfind(std::string(c.cause) + " - please press a key", 0), 0u)
            << tmux.row(22);
        tmux.send_text(" ");
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_end());
        EXPECT_EQ(fs::exists(copy.image()), !expected.empty());
        if (!expected.empty()) {
            EXPECT_TRUE(read_file(copy.image()) == expected);
        }
    }
}

}  // namespace
