// The real binary in tmux while another program (mcopy, which takes no
// lock) writes the root directory on show: Alt-W Y finds the sector changed
// and writes nothing unless Y is pressed again; R reads it afresh.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/demo_copy.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

using test::DemoCopy;

const char question_row[] = "Sector changed on disc since it was read -";
// Shown on row 22, under the question on row 21. The test waits for this text to appear and later
// to go, so it also marks when the question is open.
const char message_row[] = "press Y to overwrite the other change, or reload with R:";

// Asks the image itself, not the editor's screen. The pipeline's status is that of grep, so 0
// means the name was listed, and a failing mdir counts as no file.
bool has_new_file(const DemoCopy& copy) {
    return test::run_command("MTOOLS_SKIP_CHECK=1 mdir -b -i '" + copy.image().string() +
                             "' :: | grep -q NEWFILE.TXT")
               .status == 0;
}

TEST(ForeignChange, AnotherProgramsWriteIsOverwrittenOnlyOnASecondY) {
    struct Case {
        const char* name;
        const char* answer;
        bool new_file_kept;
        bool new_file_on_show;  // the sector was read again
    };
    const Case cases[] = {
        {"any other key keeps it", "n", true, false},
        {"R reads the sector again", "r", true, true},
        {"Y overwrites it", "y", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, since the overwrite in one would otherwise change the disc the
        // next starts from.
        DemoCopy copy("floppy144.img", "foreign-change");
        test::TmuxSession tmux("exec " MORVANE_BINARY,
                               {{"MORVANE_A", copy.image().string()},
                                {"MORVANE_JOURNAL", copy.file("journals").string()}});
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_text("A");
        ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
        tmux.send_key("M-r");
        // The root must be on show before mcopy runs; read later, the sector would already hold
        // the new entry and there would be no change to find.
        ASSERT_TRUE(tmux.wait_for_text("Cluster: ****"));

        std::ofstream(copy.file("new.txt")) << "written by another program\n";
        ASSERT_EQ(test::run_command("MTOOLS_SKIP_CHECK=1 mcopy -i '" + copy.image().string() +
                                    "' '" + copy.file("new.txt").string() + "' ::NEWFILE.TXT")
                      .status,
                  0);
        // Without this, the case that expects the file to be gone could pass though it never
        // arrived.
        ASSERT_TRUE(has_new_file(copy));

        tmux.send_key("M-w");
        ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector"));
        tmux.send_text("y");
        ASSERT_TRUE(tmux.wait_for_text(message_row));
        EXPECT_EQ(tmux.row(21).rfind(question_row, 0), 0u) << tmux.row(21);
        EXPECT_EQ(tmux.row(22).rfind(message_row, 0), 0u) << tmux.row(22);
        EXPECT_TRUE(has_new_file(copy)) << "written before the answer";
        tmux.send_text(c.answer);
        ASSERT_TRUE(tmux.wait_until(
            [](const std::string& s) { return s.find(message_row) == std::string::npos; }));
        if (c.new_file_on_show) {
            // A directory entry pads the name to 8 bytes and stores no dot, so NEWFILE.TXT appears
            // in the sector as "NEWFILE TXT".
            EXPECT_TRUE(tmux.wait_for_text("NEWFILE TXT"));
        } else {
            EXPECT_EQ(tmux.screen().find("NEWFILE TXT"), std::string::npos);
        }
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_end());
        // After "y" the sector written is the one read before mcopy, which lacks the entry, so the
        // file is no longer listed.
        EXPECT_EQ(has_new_file(copy), c.new_file_kept);
    }
}

}  // namespace
