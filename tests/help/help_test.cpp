// Key names, the three help pages and their keys, and the disc statistics.
#include "help/help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "editor/key_input.h"
#include "fat/directory.h"
#include "fat/long_names.h"
#include "help/help_layout.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "support/disc_builder.h"
#include "support/scenario.h"
#include "ui/key_names.h"

namespace {

// One key code and the text key_name must draw for it. An entry's place in the table is also its
// screen row, so the 24 entries fill rows 0 to 23 and the table cannot grow much without running
// off the screen.
struct NameCase {
    uint8_t key_code;
    // Bytes expected for a code without a name of its own are the character itself, as for 0xC5
    // and 0x8D.
    std::string shown;
};

TEST(KeyNames, AsciiAndExtendedKeyCodes) {
    const NameCase cases[] = {
        {0x85, "[F11]"},
        {0x80, "[Alt-9]"},
        {0x8F, "[Shift-Tab]"},
        {0xC5, "\xC5"},
        {0x3E, ">"},
        {0x7F, "[Del]"},
        {0x01, "[Ctrl-A]"},
        {0x0A, "[Enter]"},
        {0xBB, "[F1]"},
        {0x9F, "[Alt-S]"},
        {0xF3, "[Ctrl-Left-Arrow]"},
        {0x08, "[BackSpace]"},
        {0x20, "[Space]"},
        {0x1A, "[Ctrl-Z]"},
        {0x8C, "[Alt-F12]"},
        {0xFF, "[Alt-8]"},
        {0x8D, "\x8D"},
        {0xE7, "[Ctrl-F10]"},
        {0xD7, "[Shift-F4]"},
        {0x84, "[Ctrl-PgUp]"},
        {0x0D, "[Return]"},
        {0x1B, "[Esc]"},
        {0xB2, "[Alt-M]"},
        {0x7E, "~"},
    };
    test::Scenario s;
    ASSERT_EQ(s.run_code([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Each name gets a row of its own, so all of them are still on the screen when the
            // loop below compares them after the run.
            set_console_row_column(static_cast<uint16_t>(i), 0);
            key_name(cases[i].key_code);
        }
    }),
              0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& shown = cases[i].shown;
        // One cell more than the name is read and must be blank. Without it "[F1" would pass as
        // the start of a longer text; with it 0xBB has to give exactly "[F1] ".
        EXPECT_EQ(s.text(static_cast<int>(i), 0, static_cast<int>(shown.size()) + 1), shown + " ")
            << "KeyCode " << std::hex << int{cases[i].key_code};
    }
}

// The key shown for each command with the built-in KeyTable.
const char* const default_key_names[] = {
    "[Left-Arrow]",
    "[Right-Arrow]",
    "[Up-Arrow]",
    "[Down-Arrow]",
    "[PgUp]",
    "[PgDn]",
    "[Ins]",
    "[Del]",
    "[Alt-S]",
    "[Alt-T]",
    "[Alt-L]",
    "[Alt-F]",
    "[Alt-G]",
    "[Alt-N]",
    "[Alt-W]",
    "[Alt-P]",
    "[Home]",
    "[End]",
    "[Tab]",
    "[Esc]",
    "[Alt-C]",
    ">",
    "<",
    "[Ctrl-F]",
    "[Alt-R]",
    "[Alt-M]",
    "[Alt-E]",
    "[Alt-U]",
    "[Alt-Q]",
    "[Alt-A]",
    "[Alt-K]",
    "[Alt-J]",
    "[Alt-Z]",
    "[Alt-Y]",
    "[Alt-O]",
    "[Alt-D]",
    "[Alt-B]",
};
// The table is indexed by command number, so a missing entry would make the page test read past
// its end. Only the length is checked here: two swapped entries still compile and show up as a
// failed row.
static_assert(std::size(default_key_names) == command_count, "one key name per EditorCommand");

// The command lines of the first two pages, as the user reads them.
const char* const command_texts[] = {
    "move cursor left",
    "move cursor right",
    "move cursor up",
    "move cursor down",
    "go to previous sector",
    "go to next sector",
    "go to previous track",
    "go to next track",
    "select new sector",
    "select new track",
    "select new logical sector",
    "search for a string",
    "search for a sequence of bytes",
    "search for next occurrence",
    "write sector to disc",
    "paste sector",
    "cycle between displayed sections",
    "cycle through disc sides",
    "switch between hexadecimal and ASCII",
    "finish edit",
    "select new cluster",
    "go to next cluster in file",
    "go to previous cluster in file",
    "go to start of named file",
    "go to start of root directory",
    "build a file",
    "execute a DOS command",
    "update memory copy of directory",
    "perform seek test",
    "switch FAT copy",
    "compare with another drive",
    "go to next differing sector",
    "undo last write",
    "redo undone write",
    "show map of disc",
    "list FAT copy differences",
    "list files on damaged sectors",
};
static_assert(std::size(command_texts) == command_count, "one line per EditorCommand");

// Fills text with blanks up to width, by default a whole screen row, so that comparing rows also
// catches leftovers to the right of the text. Text longer than width is cut, not kept.
std::string padded(std::string text, size_t width = 80) {
    text.resize(width, ' ');
    return text;
}

// Builds the whole row expected for a command: text from column 8, a colon, blanks up to column
// 56, then the key name and blanks to column 80. For command 19 the text "finish edit:" takes
// columns 8 to 19 and its key starts at 56.
std::string command_row(int command, const char* key) {
    return padded(padded(std::string(8, ' ') + command_texts[command] + ":", 56) + key);
}

// Every command page as help_layout places its rows, each command with its
// built-in key, then the blank rows and the prompt (Return goes on to the
// next page); the statistics page comes after the last of them.
TEST(HelpPages, CommandPagesWithBuiltInKeys) {
    test::Scenario s;
    for (int p = 0; p < help_layout.pages; ++p) {
        // The script is only queued here and played by run_code below, after this loop has ended,
        // so p must be captured by value. The Return after each checkpoint brings up the page that
        // the next checkpoint looks at.
        s.checkpoint([p](test::Scenario& t) {
             const HelpCommandPage& page = help_layout.page[p];
             EXPECT_EQ(t.text(0, 27, 26), "MORVANE Help Menu  Page " + std::to_string(p + 1) + " ");
             // Commands start on screen row 2, under the title. The layout says which command
             // stands in each row, since page 1 ends with a command that does not follow its
             // neighbour in number.
             for (int r = 0; r < page.rows; ++r)
                 EXPECT_EQ(t.row(2 + r),
                           command_row(page.command[r], default_key_names[page.command[r]]))
                     << "page " << p + 1 << " row " << 2 + r;
             // Page 1 with its 17 commands fills rows 2 to 18, leaves row 19 blank and has the
             // prompt on row 20. Later pages leave two blank rows, so a page of 20 commands has
             // its prompt on row 24.
             const int blank_rows = p == 0 ? 1 : 2;
             for (int r = 0; r < blank_rows; ++r)
                 EXPECT_EQ(t.row(2 + page.rows + r), std::string(80, ' '));
             // With p counted from 0, the page shown is p + 1, the next p + 2 and the previous p.
             // Page 1 has no previous page, so its prompt offers no Backspace.
             const std::string prompt =
                 p == 0 ? std::string(19, ' ') + "Press [Return] for Page 2 or [Esc] to exit"
                        : "   Press [Return] for Page " + std::to_string(p + 2) +
                              ", [Backspace] for Page " + std::to_string(p) + " or [Esc] to exit";
             EXPECT_EQ(t.row(2 + page.rows + blank_rows), padded(prompt));
         }).key(0x0D);
    }
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.text(0, 27, 26),
                   "MORVANE Help Menu  Page " + std::to_string(help_layout.pages + 1) + " ");
         EXPECT_EQ(t.text(2, 32, 15), "DISC STATISTICS");
     }).key(0x1B);
    EXPECT_EQ(s.run_code([] { show_help(); }), 0);
}

TEST(HelpPages, KeyFileBindingShowsOnItsLine) {
    const std::string path = testing::TempDir() + "help_keys.mrv";
    {
        std::ofstream file(path, std::ios::binary);
        // The key bytes follow these six characters directly, one for each command in command
        // order; the stream writes no terminating zero between them.
        file << "MRV-QX";
        for (int i = 0; i < editor_command_count; ++i) {
            const uint8_t key = i == cmd_finish_edit ? 0xC4 : default_key_table[i];  // F10
            file.put(static_cast<char>(key));
        }
    }
    test::Scenario s;
    s.key(0x0D).checkpoint([](test::Scenario& t) {
        // Page 2 starts with command 16 on row 2, so command 19, finish edit, is on row 2 + 19 -
        // 16 = 5.
        EXPECT_EQ(t.row(2 + 19 - 16), command_row(cmd_finish_edit, "[F10]"));
    });
    // Esc is expected to end help although the key file has moved finish edit from Esc to F10.
    s.key(0x1B);
    EXPECT_EQ(s.run_code([&] {
        load_key_file(path.c_str());
        show_help();
    }),
              0);
    std::remove(path.c_str());
}

// The FAT-copy switch has the row under page 1's list, one blank row above
// the prompt; a key file's binding shows there too.
TEST(HelpPages, LaterCommandOnPage1) {
    for (const uint8_t key : {uint8_t{0x9E}, uint8_t{0xC4}}) {
        test::Scenario s;
        s.checkpoint([key](test::Scenario& t) {
            // Commands 0 to 15 take rows 2 to 17, so the next free row of page 1 is 18.
            EXPECT_EQ(t.row(18),
                      command_row(cmd_switch_fat_copy, key == 0x9E ? "[Alt-A]" : "[F10]"));
            EXPECT_EQ(t.row(19), std::string(80, ' '));
        });
        s.key(0x1B);
        EXPECT_EQ(s.run_code([key] {
            // The binding is set straight in key_table, before show_help draws the page from it.
            key_table[cmd_switch_fat_copy] = key;
            show_help();
        }),
                  0);
    }
}

// Commands added later fill page 1's free row, then page 2's (down to the
// prompt on row 24), then pages of their own before the statistics; the
// first 29 never move.
TEST(HelpLayout, LaterCommandsTakeTheNextFreeRows) {
    // A number of commands and the command pages it must give; rows and tails have one entry for
    // each page, without the statistics page. With 38 commands, page 1 holds 0 to 15 and 29, page
    // 2 holds 16 to 28 and 30 to 36, and command 37 opens a third page.
    struct Case {
        int commands;
        std::vector<int> rows;   // rows on each command page
        std::vector<int> tails;  // the last command of each page
    } cases[] = {
        {29, {16, 13}, {15, 28}}, {30, {17, 13}, {29, 28}},        {31, {17, 14}, {29, 30}},
        {37, {17, 20}, {29, 36}}, {38, {17, 20, 1}, {29, 36, 37}}, {44, {17, 20, 7}, {29, 36, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        const HelpLayout layout = lay_out_help(c.commands, editor_command_count);
        EXPECT_TRUE(layout.fits);
        // This has to stop the test on a mismatch, because the loop below uses the page number as
        // an index into c.rows and c.tails.
        ASSERT_EQ(layout.pages, static_cast<int>(c.rows.size()));
        for (int p = 0; p < layout.pages; ++p) {
            const HelpCommandPage& page = layout.page[p];
            // Also fatal on a mismatch: the next line indexes with page.rows - 1, which must not
            // be -1.
            ASSERT_EQ(page.rows, c.rows[p]) << "page " << p + 1;
            EXPECT_EQ(page.command[page.rows - 1], c.tails[p]) << "page " << p + 1;
        }
        // The last of the fixed commands on each page, 15 in the sixteenth row and 28 in the
        // thirteenth, must stay there however many commands are added.
        EXPECT_EQ(layout.page[0].command[15], 15);
        EXPECT_EQ(layout.page[1].command[12], 28);
    }
    // Even with help_rows_per_page commands on every allowed page, 29 would be left over, so the
    // layout has to report that it does not fit.
    EXPECT_FALSE(lay_out_help(29 + max_command_pages * help_rows_per_page, 29).fits);
}

struct NavigationCase {
    const char* name;
    std::vector<int> inputs;  // KeyCodes; -1 a left click, -2 a right click
    bool leaves;              // help ended (otherwise still waiting)
    // Read from the screen after the run, also when help has ended, as the last page drawn is
    // still there.
    int page;                 // page on the screen at the end
};

// Return and a left click go forward, and leave from the last page; Backspace goes back and does
// nothing on page 1; Esc and a right click leave from any page.
TEST(HelpPages, MovingBetweenPages) {
    const NavigationCase cases[] = {
        {"Esc on page 1", {0x1B}, true, 1},
        {"Backspace on page 1", {0x08}, false, 1},
        {"other keys", {'x', 0xBB, 0x09}, false, 1},
        {"Return", {0x0D}, false, 2},
        {"back to page 1", {0x0D, 0x08}, false, 1},
        {"Esc on page 2", {0x0D, 0x1B}, true, 2},
        {"page 3", {0x0D, 0x0D}, false, 3},
        {"back to page 2", {0x0D, 0x0D, 0x08}, false, 2},
        {"Return on page 3", {0x0D, 0x0D, 0x0D}, true, 3},
        {"Esc on page 3", {0x0D, 0x0D, 0x1B}, true, 3},
        {"left clicks", {-1, -1}, false, 3},
        {"left click on page 3", {-1, -1, -1}, true, 3},
        {"right click on page 2", {-1, -2}, true, 2},
        {"right click on page 3", {0x0D, -1, -2}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        for (int input : c.inputs) {
            // KeyCodes are bytes from 0 to 255, so the negative values cannot be mistaken for one.
            if (input == -1) {
                s.click(0, 40, 12);
            } else if (input == -2) {
                s.click(1, 40, 12);
            } else {
                s.key(static_cast<uint8_t>(input));
            }
        }
        const int status = s.run_code([] {
            mouse_detect();
            show_help();
        });
        // A script that runs out means help was still waiting for input, which tells an ignored
        // key from one that ended help.
        EXPECT_EQ(status, c.leaves ? 0 : test::Scenario::script_ran_out);
        EXPECT_EQ(s.text(0, 27, 25), "MORVANE Help Menu  Page " + std::to_string(c.page));
    }
}

// Builds a statistics row: the label left-aligned from column 26 in 21 cells, the value
// right-aligned in columns 47 to 51. "Heads:" with 2 has its digit in column 51. The buffer holds
// 80 cells and the terminating zero.
std::string figure_row(const char* label, unsigned value) {
    char text[81];
    std::snprintf(text, sizeof text, "%24s  %-21s%5u", "", label, value);
    return padded(text);
}

// Recognised from a real 1.44 MB image, so every figure comes from the disc.
TEST(HelpPages, StatisticsOfA144Disc) {
    test::Scenario s;
    s.map_memory_drive(0, test::DiscBuilder::floppy_1440()
                              .directory("DOCS")
                              .file("DOCS\\README.TXT", test::text("hello"))
                              .file("A.TXT", test::text("a"))
                              .file("B.TXT", test::text("b"))
                              .build());
    // 0x3B is the scan code of F1, which opens help in the running editor; the two Returns then
    // pass both command pages.
    s.keys("A").extended(0x3B).key(0x0D).key(0x0D).checkpoint([](test::Scenario& t) {
        EXPECT_EQ(t.text(0, 27, 26), "MORVANE Help Menu  Page 3 ");
        EXPECT_EQ(t.text(2, 0, 48), std::string(32, ' ') + "DISC STATISTICS ");
        EXPECT_EQ(t.row(4), figure_row("Bytes Per Sector:", 512));
        EXPECT_EQ(t.row(5), figure_row("Sectors Per Track:", 18));
        EXPECT_EQ(t.row(6), figure_row("Tracks Per Head:", 80));
        EXPECT_EQ(t.row(7), figure_row("Heads:", 2));
        // 18 sectors x 80 tracks x 2 heads = 2880.
        EXPECT_EQ(t.row(8), figure_row("Logical Sectors:", 2880));
        EXPECT_EQ(t.row(9), figure_row("Sectors Per Cluster:", 1));
        EXPECT_EQ(t.row(10), figure_row("Clusters On Disc:", 2849));
        EXPECT_EQ(t.row(11), figure_row("Sectors Per FAT:", 9));
        EXPECT_EQ(t.row(12), std::string(80, ' '));
        // README.TXT inside DOCS counts with the two files in the root, so the count has to go
        // down into directories. DOCS itself is counted on the next row, the root is not.
        EXPECT_EQ(t.row(13), figure_row("Files On Disc:", 3));
        EXPECT_EQ(t.row(14), figure_row("Directories On Disc:", 1));
        EXPECT_EQ(t.row(17), padded(std::string(22, ' ') + "Last disc controller error: No error"));
        EXPECT_EQ(t.row(18), std::string(80, ' '));  // no long names, no row
        EXPECT_NE(t.text(19, 17, 7), "       ");     // the credit line
        EXPECT_EQ(t.text(19, 0, 17), std::string(17, ' '));
        EXPECT_EQ(t.row(21), padded(std::string(16, ' ') +
                                    "Press [Return] to exit or [Backspace] for Page 2"));
        EXPECT_NE(t.row(23).find("journaled first: morvane-undo undo IMAGE"), std::string::npos);
    });
    // The first Esc closes help and the remaining keys end the editor; without them the script
    // would run out and the check below would fail.
    s.key(0x1B).key(0x1B).key(0x0D);
    EXPECT_NE(s.run({}), test::Scenario::script_ran_out);
}

// The line names the last failure of the run, centred by (80 - length) / 2.
TEST(HelpPages, LastFailureCentred) {
    test::Scenario s;
    s.key(0x0D).key(0x0D).checkpoint([](test::Scenario& t) {
        // The line is 59 characters long, and (80 - 59) / 2 rounds down to 10 blanks before it.
        const std::string line = "Last disc controller error: Drive parameter activity failed";
        EXPECT_EQ(t.text(17, 0, 10 + static_cast<int>(line.size()) + 1),
                  std::string(10, ' ') + line + " ");
    });
    s.key(0x1B);
    EXPECT_EQ(s.run_code([] {
        // The high byte holds the BIOS status, here 7, the one the expected text names.
        // last_disc_error has 0 there, as after a later success, so the page must take its text
        // from last_disc_failure.
        disc.status.last_disc_failure = 0x0701;
        disc.status.last_disc_error = 0x0001;
        show_help();
    }),
              0);
}

// A disc whose files have long names says how many under the error line,
// and how Ctrl-F takes them.
TEST(HelpPages, LongNamesCountedUnderTheErrorLine) {
    test::Scenario s;
    s.key(0x0D).key(0x0D).checkpoint([](test::Scenario& t) {
        // The text is 67 characters long, which centres it after (80 - 67) / 2 = 6 blanks.
        EXPECT_EQ(t.row(18),
                  padded(std::string(6, ' ') +
                         "Long names: 2 - Ctrl-F takes them; ?ld note.txt finds a deleted one"));
    });
    s.key(0x1B);
    EXPECT_EQ(s.run_code([] {
        // One buffer serves for both names: eight units give "old note", three give "old". They
        // are kept for two separate records, hence the count of 2.
        const uint16_t name[] = {'o', 'l', 'd', ' ', 'n', 'o', 't', 'e'};
        FileRecord first{}, second{};
        keep_long_name(first, name, 8, 0);
        keep_long_name(second, name, 3, 'O');
        show_help();
        // Must come after show_help, which counts the names still kept.
        release_long_names();
    }),
              0);
}

}  // namespace
