// The terminal front end in a real terminal: a small PC program (the echo
// program, which reports each key and press it takes) runs in tmux, keys and
// mouse reports go in with send-keys, and the pane is read back as text, with
// attributes, and as the bytes the program wrote.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal/glyphs.h"
#include "support/tmux_session.h"

namespace {

using namespace std::chrono_literals;

// The echo program, started with `arguments` as a shell command line, under
// another terminal type when `term` is given.
class EchoProgram {
  public:
    // The command goes through a shell, so a TERM=... prefix sets the variable for this program
    // only, and exec puts the program in the place of that shell. TERMINAL_ECHO must be a string
    // literal, as it is joined to its neighbours at compile time.
    explicit EchoProgram(const std::string& arguments = "", const std::string& term = "")
        : tmux_((term.empty() ? "" : "TERM=" + term + " ") + "exec " TERMINAL_ECHO " " +
                arguments) {}

    test::TmuxSession& tmux() { return tmux_; }
    bool ready() { return tmux_.wait_for_text("ready"); }

    // Waits for the report of the next event; returns what it says.
    std::string next_event() {
        // The program numbers its reports from 1 and this counter keeps step with it, so an older
        // report still on screen cannot be taken for the new one. Every event the program counts
        // must be passed here or through skip_event(), or all later calls look for the wrong
        // number.
        const std::string prefix = "event " + std::to_string(++events_) + ": ";
        // The result is not checked: after a timeout the prefix is missing from the row, and the
        // text returned then shows in the caller's failure what was there instead.
        tmux_.wait_for_text(prefix, 3s);
        std::string row = tmux_.row(24);
        if (row.compare(0, prefix.size(), prefix) != 0) return "(no event: " + row + ")";
        row.erase(0, prefix.size());
        // On a row of blanks only, find_last_not_of returns npos, and npos + 1 is 0, so the whole
        // row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }

    // An event the program reports but the test does not wait for.
    void skip_event() { ++events_; }
    bool alternate_screen() {
        // tmux answers 1 while the pane shows the alternate screen, which full-screen programs
        // draw on, and 0 for the normal one.
        return tmux_.tmux({"display-message", "-p", "-t", "main", "#{alternate_on}"})[0] == '1';
    }

  private:
    test::TmuxSession tmux_;
    int events_ = 0;
};

// The BIOS word holds the scan code in its high byte and the character in its low byte. The code
// is the character if there is one, else the scan code with 80h set: 4800 gives C8, 1E61 gives 61,
// and F11's 8500 stays 85.
struct KeyCase {
    const char* tmux_key;  // a tmux key name, or text when `literal`
    bool literal;
    const char* report;  // "key WWWW code KK": BIOS word and KeyCode
};

TEST(TerminalFrontEnd, KeysArriveAsPcKeys) {
    const KeyCase cases[] = {
        {"Up", false, "key 4800 code C8"},
        {"Down", false, "key 5000 code D0"},
        {"Left", false, "key 4B00 code CB"},
        {"Right", false, "key 4D00 code CD"},
        {"PPage", false, "key 4900 code C9"},
        {"NPage", false, "key 5100 code D1"},
        {"Home", false, "key 4700 code C7"},
        {"End", false, "key 4F00 code CF"},
        {"IC", false, "key 5200 code D2"},
        {"DC", false, "key 5300 code D3"},
        {"F1", false, "key 3B00 code BB"},
        {"F2", false, "key 3C00 code BC"},
        {"F3", false, "key 3D00 code BD"},
        {"F4", false, "key 3E00 code BE"},
        {"F5", false, "key 3F00 code BF"},
        {"F6", false, "key 4000 code C0"},
        {"F7", false, "key 4100 code C1"},
        {"F8", false, "key 4200 code C2"},
        {"F9", false, "key 4300 code C3"},
        {"F10", false, "key 4400 code C4"},
        {"F11", false, "key 8500 code 85"},
        {"F12", false, "key 8600 code 86"},
        {"S-F1", false, "key 5400 code D4"},
        {"S-F10", false, "key 5D00 code DD"},
        {"C-F1", false, "key 5E00 code DE"},
        {"C-F10", false, "key 6700 code E7"},
        {"M-F1", false, "key 6800 code E8"},
        {"M-F10", false, "key 7100 code F1"},
        {"S-F11", false, "key 8700 code 87"},
        {"S-F12", false, "key 8800 code 88"},
        {"C-F11", false, "key 8900 code 89"},
        {"C-F12", false, "key 8A00 code 8A"},
        {"M-F11", false, "key 8B00 code 8B"},
        {"M-F12", false, "key 8C00 code 8C"},
        {"M-q", false, "key 1000 code 90"},
        {"M-z", false, "key 2C00 code AC"},
        {"M-S", false, "key 1F00 code 9F"},
        {"M-1", false, "key 7800 code F8"},
        {"M-9", false, "key 8000 code 80"},
        {"M-0", false, "key 8100 code 81"},
        {"BTab", false, "key 0F00 code 8F"},
        {"C-Left", false, "key 7300 code F3"},
        {"C-Right", false, "key 7400 code F4"},
        {"C-PPage", false, "key 8400 code 84"},
        {"C-NPage", false, "key 7600 code F6"},
        {"C-Home", false, "key 7700 code F7"},
        {"C-End", false, "key 7500 code F5"},
        {"BSpace", false, "key 0E08 code 08"},
        {"Enter", false, "key 1C0D code 0D"},
        {"Tab", false, "key 0F09 code 09"},
        {"Escape", false, "key 011B code 1B"},
        {"C-a", false, "key 1E01 code 01"},
        {"C-c", false, "key 2E03 code 03"},
        {"C-z", false, "key 2C1A code 1A"},
        {"a", true, "key 1E61 code 61"},
        {"Z", true, "key 2C5A code 5A"},
        {"5", true, "key 0635 code 35"},
        {"\xc3\xa9", true, "key 0082 code 82"},
        {"\xe2\x96\x91", true, "key 00B0 code B0"},
    };
    // One program serves all the cases, so the event numbers run on through the table. A key that
    // produces no report therefore also makes the cases after it fail; look at the first failure.
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    for (const KeyCase& c : cases) {
        if (c.literal) {
            echo.tmux().send_text(c.tmux_key);
        } else {
            echo.tmux().send_key(c.tmux_key);
        }
        EXPECT_EQ(echo.next_event(), c.report) << c.tmux_key;
    }
}

TEST(TerminalFrontEnd, EscapeArrivesPromptlyAlone) {
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    // Set before the clock starts, so that no gap between keys counts towards the time measured.
    echo.tmux().key_gap = 0ms;
    const auto sent = std::chrono::steady_clock::now();
    echo.tmux().send_key("Escape");
    ASSERT_TRUE(echo.tmux().wait_for_text("event 1: key 011B", 2s));
    // The decoder holds a lone Esc for 25 ms; the rest of the 500 ms is room for tmux and for
    // reading the pane. The 2 s above only limits how long a failing run waits.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 500ms);
}

TEST(TerminalFrontEnd, MousePressesArriveAtTheirCells) {
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    echo.tmux().send_mouse_press(0, 3, 7);
    EXPECT_EQ(echo.next_event(), "mouse 0 at 3,7");
    // Cells count from 0, so 79,24 is the bottom right corner of the 80 by 25 screen and 0,0 the
    // top left. An error of one in either direction would show at these two.
    echo.tmux().send_mouse_press(1, 79, 24);
    EXPECT_EQ(echo.next_event(), "mouse 1 at 79,24");
    echo.tmux().send_mouse_press(0, 0, 0);
    EXPECT_EQ(echo.next_event(), "mouse 0 at 0,0");
}

// A cell of a capture-pane -e stream.
struct StyledCell {
    // The defaults are the state after an attribute reset, so apply_sgr() can reset a style by
    // assigning a new cell.
    char32_t glyph = ' ';
    int foreground = -1, background = -1;  // ANSI colour numbers, -1 default
    bool blink = false;
    bool bold = false;
};
using StyledScreen = std::vector<std::vector<StyledCell>>;

// Applies the codes of one attribute sequence in order, so a later code overrides an earlier one.
// For example 0;1;34 clears everything, then sets bold and foreground 4. Codes not listed here are
// ignored.
void apply_sgr(const std::vector<int>& codes, StyledCell& style) {
    for (size_t i = 0; i < codes.size(); ++i) {
        const int c = codes[i];
        if (c == 0) style = StyledCell{};
        if (c == 1) style.bold = true;
        if (c == 22) style.bold = false;
        if (c == 5) style.blink = true;
        if (c == 25) style.blink = false;
        if (c >= 30 && c <= 37) style.foreground = c - 30;
        if (c == 39) style.foreground = -1;
        if (c >= 40 && c <= 47) style.background = c - 40;
        if (c == 49) style.background = -1;
        // Bright colours have their own ranges and land on 8 to 15: code 94 is 94 - 90 + 8 = 12,
        // bright blue.
        if (c >= 90 && c <= 97) style.foreground = c - 90 + 8;
        if (c >= 100 && c <= 107) style.background = c - 100 + 8;
        // A palette colour takes three codes, as in 38;5;11 for foreground 11. They have to be
        // consumed together: read one by one, the 5 would switch blinking on and the palette
        // number could pass for another attribute.
        if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
            (c == 38 ? style.foreground : style.background) = codes[i + 2];
            i += 2;
        }
    }
}

// The whole capture is one stream: attributes carry across lines.
StyledScreen parse_styled(const std::string& capture) {
    // Starting with one row keeps back() valid for the first glyph. Each line end opens another
    // row, so a capture that ends in a line end leaves an empty last row.
    StyledScreen screen(1);
    StyledCell style;
    for (size_t i = 0; i < capture.size();) {
        const unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Finds the letter that ends the sequence. Only m carries attributes; sequences with
            // another ending are skipped whole, so their parameters do not become cells.
            size_t end = capture.find_first_of("ABCDEFGHJKLMPSTfhlmnrsu", i + 2);
            if (end == std::string::npos) break;
            if (capture[end] == 'm') {
                std::vector<int> codes;
                std::string params = capture.substr(i + 2, end - i - 2);
                size_t start = 0;
                for (;;) {
                    size_t semi = params.find(';', start);
                    // An empty parameter reads as 0, so a bare Esc [ m resets the style as
                    // terminals do. For the last parameter semi is npos, and substr then takes all
                    // that is left.
                    codes.push_back(std::atoi(params.substr(start, semi - start).c_str()));
                    if (semi == std::string::npos) break;
                    start = semi + 1;
                }
                apply_sgr(codes, style);
            }
            i = end + 1;
        } else if (c == '\n') {
            screen.emplace_back();
            ++i;
        } else {
            // The first byte gives the length of the UTF-8 character, and the shifted mask keeps
            // at least its value bits. For C3h A9h the length is 2, C3h & 1Fh is 3, and 3 << 6 |
            // 29h is E9h, the e acute.
            int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t glyph = length == 1 ? c : c & (0x7F >> length);
            for (int k = 1; k < length && i + k < capture.size(); ++k) {
                glyph = glyph << 6 | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
            }
            StyledCell cell = style;
            cell.glyph = glyph;
            screen.back().push_back(cell);
            i += static_cast<size_t>(length);
        }
    }
    return screen;
}

// The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so 1 and 4 change places,
// as do 3 and 6. Bit 3 is brightness in both and is carried over: 0Eh becomes 3 + 8 = 11.
int ansi_colour(int pc_colour) {
    const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc_colour & 7] + (pc_colour & 8);
}

TEST(TerminalFrontEnd, KnownScreenShowsPcColoursAndCp437Glyphs) {
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    const StyledScreen screen = parse_styled(echo.tmux().screen_with_attributes());
    // The checks below index rows up to 9 directly, so a short capture has to stop the test here.
    ASSERT_GE(screen.size(), 10u);

    // Every code through the glyph table, and a few glyphs checked by hand.
    for (int code = 0; code < 256; ++code) {
        // The program shows the 256 codes as four rows of 64 from row 2 on: C9h is 201, which
        // falls on row 2 + 3 = 5, column 9.
        const auto& row = screen[static_cast<size_t>(2 + code / 64)];
        ASSERT_GT(row.size(), static_cast<size_t>(code % 64));
        EXPECT_EQ(row[static_cast<size_t>(code % 64)].glyph, pc::terminal::cp437_unicode[code])
            << "code " << code;
    }
    const struct {
        int code;
        char32_t glyph;
    } by_hand[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x41, U'A'},
                   {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'},
                   {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}};
    for (const auto& g : by_hand) {
        // The loop above compares the screen with the table itself, so a wrong entry used on both
        // sides would go unnoticed. These literals check the table independently.
        EXPECT_EQ(pc::terminal::cp437_unicode[g.code], g.glyph) << "code " << g.code;
    }

    for (int colour = 0; colour < 16; ++colour) {
        // Row 7 has one cell for each foreground colour, at the column of the same number, on
        // black.
        const StyledCell& cell = screen[7][static_cast<size_t>(colour)];
        EXPECT_EQ(cell.foreground, ansi_colour(colour)) << "foreground " << colour;
        EXPECT_EQ(cell.background, 0) << "foreground " << colour;
        EXPECT_FALSE(cell.blink);
    }
    // There are only eight backgrounds, because the top bit of a PC attribute is used for blinking
    // here and not for a brighter background.
    for (int colour = 0; colour < 8; ++colour) {
        const StyledCell& cell = screen[8][static_cast<size_t>(colour)];
        EXPECT_EQ(cell.background, ansi_colour(colour)) << "background " << colour;
        EXPECT_EQ(cell.foreground, 15) << "background " << colour;
    }
    const StyledCell& blinking = screen[9][0];
    EXPECT_TRUE(blinking.blink);
    EXPECT_EQ(blinking.foreground, ansi_colour(0x0E));
    EXPECT_EQ(blinking.glyph, U'B');
    // In attribute 1Fh the high digit is the background: PC colour 1, blue, which is 4 in ANSI
    // numbering.
    EXPECT_EQ(screen[0][0].background, ansi_colour(1)) << "title in 1Fh";
}

// Terminal types whose terminfo lacks keys tmux sends (their sequences are
// decoded by the front end itself) or has only 8 colours or none.
TEST(TerminalFrontEnd, OtherTerminalTypes) {
    const KeyCase keys[] = {
        {"Home", false, "key 4700 code C7"},   {"End", false, "key 4F00 code CF"},
        {"C-Left", false, "key 7300 code F3"}, {"C-End", false, "key 7500 code F5"},
        {"S-F1", false, "key 5400 code D4"},   {"F12", false, "key 8600 code 86"},
        {"M-x", false, "key 2D00 code AD"},    {"BTab", false, "key 0F00 code 8F"},
        {"Escape", false, "key 011B code 1B"}, {"\xe2\x96\x91", true, "key 00B0 code B0"},
    };
    const struct {
        const char* term;
        int colours;  // 16, 8 or 0
    } terms[] = {{"xterm-256color", 16}, {"screen", 8}, {"xterm", 8}, {"vt100", 0}};
    for (const auto& t : terms) {
        // Each terminal type gets a fresh program, whose event numbers start again at 1.
        EchoProgram echo("", t.term);
        ASSERT_TRUE(echo.ready()) << t.term;
        for (const KeyCase& c : keys) {
            if (c.literal) {
                echo.tmux().send_text(c.tmux_key);
            } else {
                echo.tmux().send_key(c.tmux_key);
            }
            EXPECT_EQ(echo.next_event(), c.report) << t.term << " " << c.tmux_key;
        }
        echo.tmux().send_mouse_press(1, 5, 6);
        EXPECT_EQ(echo.next_event(), "mouse 1 at 5,6") << t.term;

        const StyledScreen screen = parse_styled(echo.tmux().screen_with_attributes());
        ASSERT_GE(screen.size(), 10u);
        // Code FFh is 255, the last cell of the glyph rows: row 2 + 3 = 5, column 63 or 3Fh.
        EXPECT_EQ(screen[5][0x3F].glyph, U'\u00A0') << t.term << ": glyphs still drawn";
        // The colour count stands in the loop condition, so other terminal types skip the loop.
        // With eight colours brightness is shown as bold: PC colour 9 must arrive as foreground 4
        // with bold set.
        for (int colour = 0; colour < 16 && t.colours == 8; ++colour) {
            const StyledCell& cell = screen[7][static_cast<size_t>(colour)];
            EXPECT_EQ(cell.foreground, ansi_colour(colour & 7)) << t.term << " " << colour;
            EXPECT_EQ(cell.bold, (colour & 8) != 0) << t.term << " " << colour;
        }
        for (int colour = 0; colour < 8 && t.colours == 8; ++colour) {
            EXPECT_EQ(screen[8][static_cast<size_t>(colour)].background, ansi_colour(colour))
                << t.term << " " << colour;
        }
        // With sixteen colours, 9 is sent as bright blue itself, ANSI 12. For the type without
        // colours only keys, the mouse and the glyph are checked.
        if (t.colours == 16) {
            EXPECT_EQ(screen[7][9].foreground, ansi_colour(9)) << t.term;
        }
    }
}

TEST(TerminalFrontEnd, HardwareCursorPlacedAndShaped) {
    EchoProgram echo;
    echo.tmux().start_output_capture();
    ASSERT_TRUE(echo.ready());
    test::TmuxSession::Cursor cursor = echo.tmux().cursor();
    EXPECT_EQ(cursor.column, 5);
    EXPECT_EQ(cursor.row, 12);
    EXPECT_TRUE(cursor.visible);

    // The program reports this key like any other and also takes it as an order to change the
    // cursor: B for a block, U for an underline, H to hide it.
    echo.tmux().send_text("B");
    EXPECT_EQ(echo.next_event(), "key 3042 code 42");
    // The report can be on screen before the cursor change has been captured, so the test gives it
    // time to arrive.
    std::this_thread::sleep_for(200ms);
    // The shape is looked for in the bytes written: Esc [ 2 q asks for a steady block and Esc [ 4
    // q for a steady underline.
    EXPECT_NE(echo.tmux().output().find("\x1b[2 q"), std::string::npos) << "block cursor";
    EXPECT_TRUE(echo.tmux().cursor().visible);

    echo.tmux().send_text("U");
    EXPECT_EQ(echo.next_event(), "key 1655 code 55");
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(echo.tmux().output().find("\x1b[4 q"), std::string::npos) << "underline cursor";

    echo.tmux().send_text("H");
    EXPECT_EQ(echo.next_event(), "key 2348 code 48");
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(echo.tmux().cursor().visible);
}

TEST(TerminalFrontEnd, TimerCellsPresentedWhileWaitingForAKey) {
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    // No key is sent in this test, so two successive counter values on screen show that the
    // display is refreshed while the program waits for input.
    ASSERT_TRUE(echo.tmux().wait_until(
        [](const std::string& s) { return s.find("T0002") != std::string::npos; }, 5s));
    ASSERT_TRUE(echo.tmux().wait_for_text("T0003", 3s));
}

TEST(TerminalFrontEnd, OnlyChangedCellsAreSent) {
    EchoProgram echo;
    echo.tmux().start_output_capture();
    ASSERT_TRUE(echo.ready());
    echo.tmux().send_text("a");
    ASSERT_EQ(echo.next_event(), "key 1E61 code 61");
    // Output from the first key has to settle before the count is taken, or its late bytes would
    // be charged to the second key.
    std::this_thread::sleep_for(300ms);
    const size_t before = echo.tmux().output_bytes();
    echo.tmux().send_text("b");
    ASSERT_EQ(echo.next_event(), "key 3062 code 62");
    std::this_thread::sleep_for(300ms);
    // One short row changed (and maybe the tick counter): far less than the
    // several kilobytes of a whole screen.
    EXPECT_LT(echo.tmux().output_bytes() - before, 200u);
}

TEST(TerminalFrontEnd, SmallTerminalGetsANoticeAndTheScreenComesBack) {
    EchoProgram echo;
    ASSERT_TRUE(echo.ready());
    echo.tmux().resize(60, 20);
    ASSERT_TRUE(echo.tmux().wait_for_text("Terminal too small (60 x 20)"));
    EXPECT_EQ(echo.tmux().row(0).substr(0, 13), "TERMINAL ECHO");

    echo.tmux().resize(80, 25);
    // Both conditions are needed: in the middle of a redraw the notice may be gone while the
    // bottom row is not yet back.
    ASSERT_TRUE(echo.tmux().wait_until([](const std::string& s) {
        return s.find("too small") == std::string::npos && s.find("ready") != std::string::npos;
    }));
    EXPECT_EQ(echo.tmux().row(24).substr(0, 5), "ready");
    // Row 8 holds the digits 0 to 7, one on each background colour, so it shows that the middle of
    // the screen was redrawn too.
    EXPECT_EQ(echo.tmux().row(8).substr(0, 8), "01234567");
}

// Each way out leaves the terminal as it was: normal screen, cursor shown,
// mouse reporting off, line editing and echo back on.
TEST(TerminalFrontEnd, TerminalRestoredOnEveryWayOut) {
    // A clean exit must end with status 1. For the crash the status is left open, except that it
    // must not be 0.
    const struct {
        const char* name;
        int signal_number;  // sent from outside, or 0
        std::vector<uint8_t> typed;
        bool clean_exit;
    } ways[] = {
        {"SIGTERM", SIGTERM, {}, true},
        {"SIGHUP", SIGHUP, {}, true},
        {"Ctrl-Break", 0, {0x1C}, true},
        {"crash", 0, {'K'}, false},
    };
    for (const auto& way : ways) {
        // There is no exec here: the shell has to outlive the program to print its exit status and
        // the terminal settings. The sleep keeps the pane open while they are read, and error
        // output is discarded so that it does not mix with them.
        test::TmuxSession tmux(std::string(TERMINAL_ECHO) +
                               " 2>/dev/null; echo status $?; stty -a; sleep 30");
        tmux.start_output_capture();
        ASSERT_TRUE(tmux.wait_for_text("ready")) << way.name;
        const int pid = std::atoi(tmux.row(23).substr(4).c_str());
        // The process number follows four other characters on row 23, and atoi gives 0 if it is
        // missing. That has to stop the test, because kill() with 0 would signal the test's own
        // process group.
        ASSERT_GT(pid, 0);
        if (way.signal_number != 0) kill(pid, way.signal_number);
        if (!way.typed.empty()) tmux.send_bytes(way.typed);
        ASSERT_TRUE(tmux.wait_for_text("status ", 10s)) << way.name;
        // This also matches -icanon, so it only shows that the settings have been printed. Whether
        // line editing is on is decided further down.
        ASSERT_TRUE(tmux.wait_for_text("icanon")) << way.name;
        const std::string screen = tmux.screen();
        if (way.clean_exit) {
            // The space after the digit keeps a status such as 139, a shell's report of death by
            // signal 11, from passing as 1.
            EXPECT_NE(screen.find("status 1 "), std::string::npos) << way.name;
        }
        EXPECT_EQ(screen.find("status 0 "), std::string::npos) << way.name;
        EXPECT_EQ(screen.find("TERMINAL ECHO"), std::string::npos) << way.name;
        EXPECT_EQ(screen.find("-icanon"), std::string::npos) << way.name << ": still raw";
        // The space is needed here as well, since stty also lists settings such as -echonl that
        // are normally off.
        EXPECT_EQ(screen.find("-echo "), std::string::npos) << way.name << ": echo off";
        EXPECT_EQ(tmux.tmux({"display-message", "-p", "-t", "main", "#{alternate_on}"}), "0\n")
            << way.name;
        EXPECT_TRUE(tmux.cursor().visible) << way.name;
        const std::string output = tmux.output();
        // Neither mouse reporting nor the cursor shape can be read from the pane's text, so the
        // bytes written are searched for the sequences that switch reporting off and bring back
        // the default shape.
        EXPECT_NE(output.find("\x1b[?1000l"), std::string::npos) << way.name << ": mouse off";
        EXPECT_NE(output.rfind("\x1b[0 q"), std::string::npos) << way.name << ": cursor shape";
    }
}

TEST(TerminalFrontEnd, ChildRunsOnTheNormalScreenAndTheScreenComesBack) {
    // The quotes are for the shell that starts the program and keep the child's command together
    // as one argument. The sleep keeps the child alive long enough for the checks made while it
    // runs.
    EchoProgram echo("--child 'echo CHILD-OUTPUT; sleep 1.5'");
    ASSERT_TRUE(echo.ready());
    // The counter has to be seen running first; otherwise its absence during the child's run would
    // prove nothing.
    ASSERT_TRUE(echo.tmux().wait_for_text("T0001"));
    echo.tmux().send_text("!");
    // The program counts the key that starts the child as an event, but its report is not awaited
    // here.
    echo.skip_event();
    ASSERT_TRUE(echo.tmux().wait_for_text("CHILD-OUTPUT"));
    // While the child runs the tick counter keeps changing video memory, but
    // nothing of the PC screen is drawn.
    EXPECT_FALSE(echo.alternate_screen());
    // Long enough for the counter to move on, yet shorter than the child's 1.5 s, so the child
    // should still be running when the screen is read.
    std::this_thread::sleep_for(1100ms);
    std::string screen = echo.tmux().screen();
    EXPECT_EQ(screen.find("TERMINAL ECHO"), std::string::npos);
    EXPECT_EQ(screen.find("T00"), std::string::npos);

    // What the program writes after the child appears under its output.
    ASSERT_TRUE(echo.tmux().wait_for_text("status 0, press a key"));
    screen = echo.tmux().screen();
    // The capture runs from the top row down, so a smaller offset means higher on the screen.
    EXPECT_LT(screen.find("CHILD-OUTPUT"), screen.find("status 0, press a key"));
    // The normal screen stays until a key is pressed, so that the child's output can be read.
    EXPECT_FALSE(echo.alternate_screen());

    echo.tmux().send_text("x");
    ASSERT_TRUE(echo.tmux().wait_for_text("TERMINAL ECHO"));
    EXPECT_TRUE(echo.alternate_screen());
    EXPECT_EQ(echo.tmux().screen().find("CHILD-OUTPUT"), std::string::npos);
    EXPECT_EQ(echo.tmux().row(8).substr(0, 8), "01234567");
    // Keys and the mouse work again.
    echo.tmux().send_key("F1");
    // This is event 2: the key that started the child was the first, and the x typed at the prompt
    // is not counted.
    EXPECT_EQ(echo.next_event(), "key 3B00 code BB");
    echo.tmux().send_mouse_press(0, 10, 4);
    EXPECT_EQ(echo.next_event(), "mouse 0 at 10,4");
}

}  // namespace
