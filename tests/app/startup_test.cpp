// Start-up, the command line, the drive prompt and both ways out.
#include <gtest/gtest.h>

#include "app/program.h"
#include "disc/sector_access.h"
#include "editor/editor_scenario.h"
#include "editor/key_input.h"
#include "pc/pc.h"
#include "platform/clock.h"
#include "state/disc_state.h"

namespace test {
namespace {

TEST(StartUp, DrawsTitleAndEmptyStatusLineThenGivesTheScreenBackAtTheEnd) {
    Scenario s;
    // Queued ahead of the first key, so it sees the screen as start-up leaves it at the drive
    // prompt.
    s.checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(0, 0, 25), "MS-DOS DISC SECTOR EDITOR");
        EXPECT_EQ(s.attribute(0, 0), 0x3C);
        // Column 40 lies beyond the 25 characters of the title, which shows that the colour covers
        // more of the row than the text.
        EXPECT_EQ(s.attribute(0, 40), 0x3C);
        EXPECT_EQ(s.text(0, 65, 4), "Help");
        EXPECT_EQ(s.attribute(0, 65), 0x39);
        // Before a drive is chosen the status line shows sector 00; a recognised DOS disc shows
        // 01.
        EXPECT_EQ(trimmed(s.row(1)), "Drive: A  Side: 0  Track: 000  Sector: 00");
        EXPECT_EQ(s.attribute(1, 0), 0x1B);
        EXPECT_EQ(s.row(4).substr(0, 29), "Drive name or RETURN to end: ");
        EXPECT_EQ(s.attribute(4, 0), 0x1F);
        EXPECT_TRUE(s.hardware_cursor().block);
    });
    s.key(key_return);
    EXPECT_EQ(s.run({}), 0);
    // The screen can still be examined after the program has ended. It must be blank, in the
    // normal DOS attribute 07h, and without the block cursor used while running.
    EXPECT_TRUE(rows_blank(s));
    EXPECT_EQ(s.attribute(12, 40), 0x07);
    EXPECT_FALSE(s.hardware_cursor().block);
}

TEST(StartUp, NoHelpLabelWithoutAMouse) {
    Scenario s;
    s.set_mouse_present(false);
    // Four blanks at the very place where the label stands when a mouse is present.
    s.checkpoint([](Scenario& s) { EXPECT_EQ(s.text(0, 65, 4), "    "); });
    s.key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// Which arguments set verbose and which file is loaded: each candidate file
// binds "move cursor left" to its own KeyCode.
TEST(CommandLine, SwitchScanAndKeyFileArgument) {
    TemporaryDirectory directory;
    directory.write("NAME", key_file_binding(cmd_cursor_left, 'n'));
    directory.write("OTHER", key_file_binding(cmd_cursor_left, 'o'));
    // A file with the name of the switch reveals whether an argument was taken as a switch or as a
    // file name: loading it would bind 'v'.
    directory.write("-V", key_file_binding(cmd_cursor_left, 'v'));
    struct Case {
        std::vector<std::string> arguments;
        uint16_t verbose;
        uint8_t left_key;
    };
    const std::string absolute = directory.path() + "/OTHER";
    // 0xCB is the binding when no key file is loaded. A lone "-V" is the switch even though such a
    // file exists, but in "-V", "-V" the second one names the file. The switch also counts after
    // the file name. "-X" does not set verbose, yet NAME is still loaded after it. Two names
    // without a switch load neither file.
    const Case cases[] = {
        {{}, 0, 0xCB},
        {{"/V", "NAME"}, 1, 'n'},
        {{absolute}, 0, 'o'},  // an absolute path is a file, not a switch
        {{"-V", absolute}, 1, 'o'},
        {{"-V"}, 1, 0xCB},
        {{"-V", "NAME"}, 1, 'n'},
        {{"NAME", "/v"}, 1, 'n'},
        {{"NAME"}, 0, 'n'},
        {{"-X", "NAME"}, 0, 'n'},
        {{"-V", "-V"}, 1, 'v'},
        {{"NAME", "OTHER"}, 0, 0xCB},
        {{"NAME", "OTHER", "NAME"}, 0, 0xCB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        Scenario s;
        s.key(key_return);
        EXPECT_EQ(s.run(c.arguments), 0);
        // Cases expecting 0 follow cases that set 1, so a value left over from an earlier run
        // would show up here.
        EXPECT_EQ(disc.status.verbose, c.verbose);
        EXPECT_EQ(key_table[cmd_cursor_left], c.left_key);
        EXPECT_EQ(s.screen().find("Cannot open"), std::string::npos);
    }
}

TEST(DrivePrompt, TakesOnlyLettersAToPAndEchoesTheLetter) {
    Scenario s;  // no drive B: its recognition fails
    // Q is the first letter past the range. It, the digit, F1 and a click with button 1 must leave
    // the prompt waiting, so 'b' is the first input taken.
    s.keys("Q5").extended(scan::f1).click(1, 10, 10).key('b');
    s.checkpoint([](Scenario& s) {
        // Drives count from 0, so B is 1 and P, the last letter allowed, is 15.
        EXPECT_EQ(disc.position.drive, 1);
        EXPECT_EQ(trimmed(s.row(4)), "Drive name or RETURN to end: B");
        // The prompt comes back directly below the message: with no drive there to read, the offer
        // to describe a format does not come between them.
        EXPECT_EQ(trimmed(s.row(5)), "Disc error - unrecognised format/no disc");
        EXPECT_EQ(trimmed(s.row(6)), "Drive name or RETURN to end:");
    });
    s.key('p').key(key_return);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_EQ(disc.position.drive, 15);
}

TEST(DrivePrompt, LeftClickEndsTheProgram) {
    Scenario s;
    // Button 0 acts like Return at this prompt; no key is queued, so the click alone has to end
    // the run.
    s.click(0, 40, 12);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_TRUE(rows_blank(s));
}

TEST(DrivePrompt, FinishEditReturnsToAClearedScreenWithTheEntryPointCleared) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    // Plants nonzero values while the editor is open, so the zeros found later prove that leaving
    // it clears them.
    s.key('A').checkpoint([](Scenario&) {
        disc.position.entry_offset = 0x20;
        disc.position.entry_section = 1;
    });
    s.key(key_escape).checkpoint([](Scenario& s) {
        // The prompt now stands on row 1, not on row 4 as at start-up, because the editor's screen
        // was cleared first.
        EXPECT_EQ(trimmed(s.row(1)), "Drive name or RETURN to end:");
        EXPECT_EQ(s.row(2).find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(disc.position.entry_offset, 0);
        EXPECT_EQ(disc.position.entry_section, 0);
    });
    s.key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// Holds a copy of the disc parameter table as well as its address, since a change made in place
// would leave the pointer the same.
struct Vectors {
    void* tick = nullptr;
    void* parameters = nullptr;
    std::vector<uint8_t> table;
};

Vectors read_vectors(Scenario& s) {
    Vectors v;
    s.run_code([&v] {
        v.tick = get_vector(0x1C);
        v.parameters = get_vector(0x1E);
        const uint8_t* table = static_cast<const uint8_t*>(v.parameters);
        // A null vector leaves the copy empty, and two empty copies compare equal.
        if (table) v.table.assign(table, table + pc::parameter_table_size);
    });
    return v;
}

void expect_same_vectors(const Vectors& before, const Vectors& after) {
    EXPECT_EQ(after.tick, before.tick);
    EXPECT_EQ(after.parameters, before.parameters);
    EXPECT_EQ(after.table, before.table);
}

TEST(Interrupt, RestoresTheVectorsAndExitsWithStatusOne) {
    const std::vector<std::string> places[] = {{"drive prompt"}, {"editor"}};
    for (const auto& place : places) {
        SCOPED_TRACE(place[0]);
        Scenario s;
        s.map_memory_drive(0, floppy_360());
        // Taken on the same Scenario before the program starts, so the values read after the run
        // can be compared with them.
        const Vectors before = read_vectors(s);
        if (place[0] == "editor") s.key('A').extended(scan::page_down);
        // No Return is queued, so the run cannot end by the normal way out, which would give
        // status 0.
        s.interrupt().key('x');
        EXPECT_EQ(s.run({}), 1);
        EXPECT_EQ(s.standard_error(), "MORVANE aborted. System cleaned up\n");
        expect_same_vectors(before, read_vectors(s));
        // The message goes through the DOS console onto the cleared screen.
        EXPECT_EQ(trimmed(s.row(0)), "MORVANE aborted. System cleaned up");
        // Row 0 holds the message, so the blank check starts at row 1.
        EXPECT_TRUE(rows_blank(s, 1));
        EXPECT_FALSE(s.hardware_cursor().block);
    }
}

// An interrupt before start-up took any hook must not install a vector it
// never saved.
TEST(Interrupt, BeforeAnyHookGivesBackNothing) {
    Scenario s;
    const Vectors before = read_vectors(s);
    // Calls the abort path directly, with no start-up before it. The exit status is 1 although the
    // argument is 2.
    EXPECT_EQ(s.run_code([] { abort_program(2); }), 1);
    EXPECT_EQ(s.standard_error(), "MORVANE aborted. System cleaned up\n");
    expect_same_vectors(before, read_vectors(s));
}

}  // namespace
}  // namespace test
