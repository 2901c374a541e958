// The real binary in tmux with the journal: written and pasted sectors put
// back by morvane-undo, a journal that cannot be written stopping the write,
// a process killed between its journal record and the sector write, and the
// "Modified" mark of unwritten edits.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/demo_copy.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

using test::DemoCopy;
using test::read_file;

// Runs the editor with a journal folder beside the disc image and then asks the separate undo
// program what was recorded. The helpers share an order: open_sector brings up the sector,
// type_byte makes an unwritten edit, write_with_alt_w confirms the write, and quit leaves from the
// sector display. The editor and the undo program meet through the journal folder and the image
// path, so both must be given the same ones. Results are judged by the title row, by the listing
// and by comparing whole images.
constexpr size_t mark_column = 52;
constexpr size_t clock_column = 70;  // the time of day stands from here on

// The title row up to the clock.
std::string title_row(const test::TmuxSession& tmux) {
    // The clock is cut off because a title saved earlier is compared with a later one, and a
    // changed time would make them differ.
    return tmux.row(0).substr(0, clock_column);
}

// The mark fills columns 52 to 59, clear of the clock at 70. The row is read afresh on each call,
// so this can be polled.
bool marked(const test::TmuxSession& tmux) {
    return tmux.row(0).substr(mark_column, 8) == "Modified";
}

// Drive A at logical sector 21h, the cursor on its first byte.
void open_sector(test::TmuxSession& tmux) {
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    tmux.send_key("M-l");
    ASSERT_TRUE(tmux.wait_for_text("New logical sector (precede by # for decimal): "));
    tmux.send_text("21");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: 0021"));
}

// Waiting for the mark shows that the digits have arrived, but only if the sector was unmarked
// before; with the mark already up the wait ends at once and proves nothing.
void type_byte(test::TmuxSession& tmux, const std::string& digits) {
    tmux.send_text(digits);
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return marked(tmux); }));
}

// Returns as soon as Y is sent, without waiting for the write, since the outcome differs by test:
// the mark goes, an error appears, or the process stalls. The caller has to wait for the one it
// expects.
void write_with_alt_w(test::TmuxSession& tmux) {
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector"));
    tmux.send_text("Y");
}

// Needs the sector display in front, so an open message must be dismissed first. The bare Enter at
// the drive prompt ends the program.
void quit(test::TmuxSession& tmux) {
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());
}

// The assignment before the command sets the journal folder for that one process. Both paths stand
// in single quotes for the shell, so they must not contain one themselves.
test::CommandRun undo_tool(const DemoCopy& copy, const std::string& arguments) {
    return test::run_command("MORVANE_JOURNAL='" + copy.file("journals").string() +
                             "' " MORVANE_UNDO_BINARY " " + arguments + " '" +
                             copy.image().string() + "'");
}

// cmp exits with 0 for equal files, 1 for different ones and higher on trouble, so a missing file
// also counts as not identical.
bool identical(const DemoCopy& copy, const std::string& original) {
    return test::run_command("cmp '" + original + "' '" + copy.image().string() + "'").status == 0;
}

TEST(JournalEndToEnd, WriteAndPasteUndoneToTheByteAndTheMarkFollowsEdits) {
    DemoCopy copy("floppy144.img", "journal-undo");
    const std::string original = copy.file("original.img").string();
    // Copied before the editor starts, so that it holds the image as it was before both writes.
    std::filesystem::copy_file(copy.image(), original);
    test::TmuxSession tmux("exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()},
                            {"MORVANE_JOURNAL", copy.file("journals").string()}});
    ASSERT_TRUE(tmux.started());
    open_sector(tmux);
    const std::string title = title_row(tmux);
    EXPECT_FALSE(marked(tmux));

    type_byte(tmux, "5A");
    std::string with_mark = title;
    // "Modified" is eight letters and replaces eight columns, so the rest of the expected row
    // keeps its place.
    with_mark.replace(mark_column, 8, "Modified");
    EXPECT_EQ(title_row(tmux), with_mark) << "nothing else on the title row changes";
    write_with_alt_w(tmux);
    // The full title coming back shows that the write has finished and the mark is gone; the paste
    // must not begin before that.
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return title_row(tmux) == title; }));

    tmux.send_key("M-p");
    // Side 1, track 4Fh (79) and sector 18 answer three prompts with the same ending. With 18
    // sectors a track and two sides that is (79 * 2 + 1) * 18 + 17 = 2879, the 0B3F looked for in
    // the listing.
    for (const char* answer : {"1", "4F", "#18"}) {
        ASSERT_TRUE(tmux.wait_for_text("(precede by # for decimal): "));
        tmux.send_text(answer);
        tmux.send_key("Enter");
    }
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector 12 track 004F side 1:"));
    tmux.send_text("Y");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: 0021"));
    EXPECT_FALSE(marked(tmux));

    // An edit dropped by leaving the sector takes its mark with it.
    type_byte(tmux, "A5");
    // Alt-W is not pressed for this edit, so the two undo runs below are enough to restore the
    // image.
    tmux.send_key("NPage");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: 0022"));
    EXPECT_FALSE(marked(tmux));
    quit(tmux);

    test::CommandRun listed = undo_tool(copy, "list");
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("   1  "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("logical sector 0021"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("   2  "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("logical sector 0B3F"), std::string::npos) << listed.output;
    EXPECT_FALSE(identical(copy, original));

    // The newest write goes back first: this run reverses the paste onto 0B3F, and the next one
    // the edit of 0021.
    test::CommandRun undone = undo_tool(copy, "undo");
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_FALSE(identical(copy, original)) << "the write of 0021 is still in force";
    undone = undo_tool(copy, "undo");
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_TRUE(identical(copy, original));
}

TEST(JournalEndToEnd, JournalThatCannotBeWrittenStopsTheWrite) {
    DemoCopy copy("floppy144.img", "journal-blocked");
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // editor starts. A folder cannot be made below a regular file, which gives the "Not a
    // directory" checked further down.
    std::ofstream(copy.file("blocker")) << "a file where the journal folder would be";
    const test::Bytes before = read_file(copy.image());
    test::TmuxSession tmux("exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()},
                            {"MORVANE_JOURNAL", copy.file("blocker").string() + "/journals"}});
    ASSERT_TRUE(tmux.started());
    open_sector(tmux);
    type_byte(tmux, "5A");
    write_with_alt_w(tmux);
    ASSERT_TRUE(tmux.wait_for_text("Journal cannot be written - sector not written"));
    // rfind with position 0 matches at the start of the row or not at all.
    EXPECT_EQ(tmux.row(21).rfind("Journal cannot be written - sector not written", 0), 0u);
    // Why, on the message row.
    EXPECT_EQ(tmux.row(22).rfind("cannot make the journal folder: Not a directory - please press "
                                 "a key",
                                 0),
              0u)
        << tmux.row(22);
    EXPECT_TRUE(marked(tmux)) << "the edit is still not on the disc";
    // Dismisses the message, so that the Escape in quit reaches the sector display.
    tmux.send_key("Enter");
    quit(tmux);
    EXPECT_TRUE(read_file(copy.image()) == before);
}

// Killed after the record is durable and before the sector is written, as
// power loss would: the journal holds the write, and undo puts back the
// contents the sector (still) had.
TEST(JournalEndToEnd, KilledBetweenJournalAndSectorWrite) {
    DemoCopy copy("floppy144.img", "journal-killed");
    const std::string original = copy.file("original.img").string();
    std::filesystem::copy_file(copy.image(), original);
    test::TmuxSession tmux("exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()},
                            {"MORVANE_JOURNAL", copy.file("journals").string()},
                            {"MORVANE_TEST_STALL_AFTER_JOURNAL", "1"}});
    ASSERT_TRUE(tmux.started());
    open_sector(tmux);
    type_byte(tmux, "5A");
    write_with_alt_w(tmux);
    // The journal is polled through the undo program every 20 ms for up to five seconds. Running
    // out of time is not reported here; the listing checked after the kill shows it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (undo_tool(copy, "list").output.find("logical sector 0021") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The stall has to be holding the editor still, or there would be no process left to kill.
    ASSERT_FALSE(tmux.ended());
    // The command starts with exec, so the pane's process is the editor and not a shell around it.
    // SIGKILL cannot be caught, so no handler gets to finish the write.
    ASSERT_EQ(::kill(tmux.pane_pid(), SIGKILL), 0);
    ASSERT_TRUE(tmux.wait_for_end());

    test::CommandRun listed = undo_tool(copy, "list");
    EXPECT_NE(listed.output.find("logical sector 0021"), std::string::npos) << listed.output;
    EXPECT_TRUE(identical(copy, original)) << "the sector was written";
    // The sector already holds its old contents, and undo must still succeed and leave the image
    // as it was.
    test::CommandRun undone = undo_tool(copy, "undo");
    EXPECT_EQ(undone.status, 0) << undone.output;
    EXPECT_TRUE(identical(copy, original));
}

}  // namespace
