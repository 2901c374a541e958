// Keys and clicks to CommandCodes, and the key definition file.
#include "editor/key_input.h"

#include <gtest/gtest.h>

#include "editor/editor_scenario.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_wait.h"

namespace test {
namespace {

// The cases fix the order of the lookup: the key table first, then the help keys, then the bare
// code. F1 bound to cmd_write_sector therefore gives that command, while '?' still gives
// command_help, and a key found in neither comes back as its own code.
TEST(ReadCommand, LooksKeysUpInTheKeyTable) {
    struct Case {
        // An extended key's code is its scan code with the high bit set: F2, 0x3C, comes back as
        // 0xBC, and F1, 0x3B, is written 0xBB in the rebound lists.
        uint8_t scan, key;             // scan 0: an ordinary key
        std::vector<uint8_t> rebound;  // {command, code} when the table is changed
        uint16_t expected;
    };
    const Case cases[] = {
        {scan::left, 0, {}, command_base + cmd_cursor_left},
        {0x10, 0, {}, command_base + cmd_seek_test},  // Alt-Q
        {0, key_escape, {}, command_base + cmd_finish_edit},
        {0, '>', {}, command_base + cmd_next_cluster},
        {scan::f1, 0, {}, command_help},
        {scan::alt_h, 0, {}, command_help},
        {0, '?', {}, command_help},
        {0, 'k', {}, 'k'},
        {0x3C, 0, {}, 0xBC},  // F2: bound to nothing
        {scan::f1, 0, {cmd_write_sector, 0xBB}, command_base + cmd_write_sector},
        {0, '?', {cmd_write_sector, 0xBB}, command_help},
        {scan::left, 0, {cmd_cursor_left, 'K'}, 0xCB},
        // Two commands on one key: the lower index wins.
        {0, 'x', {cmd_seek_test, 'x', cmd_paste_sector, 'x'}, command_base + cmd_paste_sector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Scenario s;
        c.scan ? s.extended(c.scan) : s.key(c.key);
        uint16_t code = 0;
        s.run_code([&c, &code] {
            // Takes the list two entries at a time. The bound is i + 1 < size() and not i < size()
            // - 1, since size() is unsigned and would wrap round for an empty list.
            for (size_t i = 0; i + 1 < c.rebound.size(); i += 2)
                key_table[c.rebound[i]] = c.rebound[i + 1];
            code = read_command(CursorShape::block);
        });
        EXPECT_EQ(code, c.expected);
    }
}

TEST(MapPointerClick, EveryFieldOfTheStatusLineAndBothPanes) {
    struct Case {
        uint16_t button, column, row;
        uint16_t dos_format, bytes_per_sector;
        uint16_t expected;
        bool bell;
    };
    const uint16_t fail = 0;
    // The cases probe both sides of the field edges. On row 1, columns 31 to 43, button 0 gives
    // 0xD1 and button 1 gives 0xC9; with dos_format 0 the same place rings the bell. A 128-byte
    // sector fills 128 / 16 = 8 rows, 3 to 10, so row 10 is a hit and row 11 a miss.
    const Case cases[] = {
        {0, 65, 0, 1, 512, 0xBB, false},
        {1, 68, 0, 1, 512, 0xBB, false},
        {0, 64, 0, 1, 512, fail, true},
        {0, 69, 0, 1, 512, fail, true},
        {0, 0, 1, 1, 512, 0x1B, false},
        {1, 7, 1, 1, 512, 0x1B, false},
        {0, 8, 1, 1, 512, fail, true},
        {0, 10, 1, 1, 512, 0xCF, false},
        {1, 16, 1, 1, 512, 0xCF, false},
        {0, 19, 1, 1, 512, 0xD3, false},
        {1, 28, 1, 1, 512, 0xD2, false},
        {0, 31, 1, 1, 512, 0xD1, false},
        {1, 40, 1, 1, 512, 0xC9, false},
        {0, 43, 1, 1, 512, 0xD1, false},
        {1, 62, 1, 1, 512, 0xC9, false},
        {0, 43, 1, 0, 512, fail, true},
        {0, 65, 1, 1, 512, 0x3E, false},
        {1, 77, 1, 1, 512, 0x3C, false},
        {0, 78, 1, 1, 512, fail, true},
        {0, 70, 1, 0, 512, fail, true},
        {0, 20, 2, 1, 512, 0x06, false},
        {0, 21, 2, 1, 512, fail, true},
        {0, 5, 2, 0, 512, fail, true},
        {0, 13, 19, 1, 512, 0xC7, false},
        {0, 14, 19, 1, 512, fail, true},
        {0, 5, 19, 1, 256, fail, true},
        {0, 6, 3, 1, 512, click_hex_pane, false},
        {0, 7, 3, 1, 512, click_hex_pane, false},
        {0, 8, 3, 1, 512, fail, true},
        {0, 5, 3, 1, 512, fail, true},
        {1, 52, 18, 1, 512, click_hex_pane, false},
        {0, 53, 18, 1, 512, fail, true},
        {0, 55, 3, 0, 512, click_ascii_pane, false},
        {0, 70, 18, 0, 512, click_ascii_pane, false},
        {0, 71, 3, 0, 512, fail, true},
        {0, 6, 11, 1, 128, fail, true},
        {0, 6, 10, 1, 128, click_hex_pane, false},
        {0, 6, 11, 1, 256, click_hex_pane, false},
        {0, 6, 20, 1, 512, fail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button " << c.button << " at " << c.column << ","
                                          << c.row << " dos " << c.dos_format);
        Scenario s;
        uint16_t code = 0;
        s.run_code([&c, &code] {
            disc.status.dos_format = c.dos_format;
            disc.geometry.bytes_per_sector = c.bytes_per_sector;
            // A cell is 8 pixels wide and high, and the offsets stay inside it: column 6 gives 51,
            // and 51 / 8 is 6 again. The 7 is the last pixel line of the row, so rounding up would
            // land one row too low.
            mouse_regs.cx = static_cast<uint16_t>(8 * c.column + 3);
            mouse_regs.dx = static_cast<uint16_t>(8 * c.row + 7);
            code = map_pointer_click(c.button);
            // The returned code names the pane but not the byte, so a pane click must also leave
            // the console cursor on the cell clicked.
            if (code == click_hex_pane || code == click_ascii_pane) {
                EXPECT_EQ(console_row(), c.row);
                EXPECT_EQ(console_column(), c.column);
            }
        });
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(s.bell_count(), c.bell ? 1 : 0);
    }
}

TEST(MapPointerClick, StatusFieldsGiveTheKeysBoundNow) {
    Scenario s;
    uint16_t code = 0;
    s.run_code([&code] {
        // Column 33 of row 1 gives 0xD1 with the built-in keys. Getting 'n' instead shows that a
        // click reads key_table at that moment rather than a fixed code.
        key_table[cmd_next_sector] = 'n';
        mouse_regs.cx = 8 * 33;
        mouse_regs.dx = 8 * 1;
        code = map_pointer_click(0);
    });
    EXPECT_EQ(code, 'n');
}

TEST(WaitForKey, MouseMappedFormTurnsButtonsIntoReturnAndEsc) {
    struct Case {
        Clicks clicks;
        int button;  // -1: a key
        uint16_t expected;
    };
    constexpr Clicks mapped = Clicks::as_return_or_escape, ignored = Clicks::ignored;
    const Case cases[] = {{mapped, 0, 0x0D},
                          {mapped, 1, 0x1B},
                          {mapped, -1, 'q'},
                          {ignored, 0, 'q'},
                          {ignored, 1, 'q'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.clicks == mapped) << " " << c.button);
        Scenario s;
        // The click is queued ahead of 'q'. The mapped form answers with the click, 0x0D for
        // button 0 and 0x1B for button 1; the ignored form has to pass over it and return the 'q',
        // which also gives that wait something to end on.
        if (c.button >= 0) s.click(c.button, 10, 10);
        s.key('q');
        uint16_t key = 0;
        s.run_code([&c, &key] {
            mouse_detect();
            key = wait_for_key(c.clicks);
        });
        EXPECT_EQ(key, c.expected);
    }
}

}  // namespace
}  // namespace test
