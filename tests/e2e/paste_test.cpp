// The real binary in tmux: pasted text (bracketed, as tmux pastes it) and
// typed-ahead keys never write a sector or run a command; the text lands in
// the pane or the line it was pasted into. Also the mouse wheel, which pages
// in the sector view only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/demo_copy.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::read_file;

const std::string first_row_of_dump = "0000  ";  // row 3 of the sector view

class PasteSession : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = read_file(copy_.image());
        const std::string command = "cd '" + copy_.file("").string() + "' && exec " MORVANE_BINARY;
        tmux_ = std::make_unique<test::TmuxSession>(
            command, test::TmuxSession::Environment{{"MORVANE_A", copy_.image().string()}});
        ASSERT_TRUE(tmux_->started());
        ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
        tmux_->send_text("A");
        ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    }

    // Pastes as a terminal does: between the bracketed paste marks.
    void paste(const std::string& text) {
        tmux_->tmux({"set-buffer", "-b", "clip", "--", text});
        tmux_->tmux({"paste-buffer", "-p", "-d", "-b", "clip", "-t", "main"});
    }

    bool row_starts(int row, const std::string& text) {
        return tmux_->wait_until(
            [&](const std::string&) { return tmux_->row(row).compare(0, text.size(), text) == 0; });
    }

    void quit() {
        tmux_->send_key("Escape");
        ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
        tmux_->send_key("Enter");
        ASSERT_TRUE(tmux_->wait_for_end());
    }

    bool image_unchanged() const { return read_file(copy_.image()) == before_; }
    bool exists(const std::string& name) const { return fs::exists(copy_.file(name)); }

    test::DemoCopy copy_{"floppy144.img", "paste"};
    Bytes before_;
    std::unique_ptr<test::TmuxSession> tmux_;
};

// Each paste lands in the pane as data: hex digits in the hex pane, bytes in
// the ASCII pane. The characters of write sector (æ), paste (Ö) and the DOS
// command (Æ) and the Y after them run nothing.
TEST_F(PasteSession, PastedTextInThePanesIsDataOnly) {
    struct Case {
        const char* name;
        bool ascii_pane;
        std::string text;
        std::string dump;  // how row 3 starts afterwards
    };
    const Case cases[] = {
        {"hex pane, write sector and Y", false, "cafe \xc3\xa6y", "0000  CA FE"},
        {"hex pane, a DOS command line", false, "\xc3\x86touch PWNED\r", "0000  CE D"},
        {"ASCII pane, paste, Y and a line end", true, "\xc3\x96y\rZ", "0000  99 79 0D 5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ascii_pane) tmux_->send_key("Tab");
        paste(c.text);
        EXPECT_TRUE(row_starts(3, c.dump)) << tmux_->row(3);
        EXPECT_EQ(tmux_->screen().find("Press Y"), std::string::npos);
        EXPECT_EQ(tmux_->screen().find("Command:"), std::string::npos);
        // Leave the edit unwritten: the next sector and back reads it afresh.
        tmux_->send_key("NPage");
        ASSERT_TRUE(tmux_->wait_for_text("Sector: 02"));
        tmux_->send_key("PPage");
        ASSERT_TRUE(tmux_->wait_for_text("Sector: 01"));
    }
    quit();
    EXPECT_TRUE(image_unchanged());
    EXPECT_FALSE(exists("PWNED"));
}

// At the DOS command prompt a pasted line end does not end the line: the
// whole paste (up to the 79 characters a line holds) waits for the user's
// Return, and only then runs.
TEST_F(PasteSession, PastedCommandLineWaitsForReturn) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;    // on the prompt row
        std::string created;  // the file the line makes once Return is pressed
        std::string absent;   // a file no part of the paste may make ("" none)
    };
    const std::string long_name(70, 'x');
    const Case cases[] = {
        {"a line end inside", "touch PWNED\rmore", "Command: touch PWNEDmore", "PWNEDmore",
         "PWNED"},
        {"79 characters", "touch " + long_name + " L3", "Command: touch " + long_name + " L3",
         long_name, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmux_->send_key("M-e");
        ASSERT_TRUE(tmux_->wait_for_text("Command: "));
        paste(c.text);
        // The prompt and a long line wrap onto the message row.
        EXPECT_TRUE(tmux_->wait_until([&](const std::string&) {
            return (tmux_->row(21) + tmux_->row(22)).compare(0, c.shown.size(), c.shown) == 0;
        })) << tmux_->screen();
        EXPECT_FALSE(exists(c.created));
        tmux_->send_key("Enter");
        ASSERT_TRUE(tmux_->wait_for_text("please press a key"));
        EXPECT_TRUE(exists(c.created));
        if (!c.absent.empty()) {
            EXPECT_FALSE(exists(c.absent));
        }
        // A paste answers no request for a key; a typed key does.
        paste("\xc3\x86x");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NE(tmux_->screen().find("please press a key"), std::string::npos);
        tmux_->send_text(" ");
        ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
        EXPECT_EQ(tmux_->screen().find("Command:"), std::string::npos);
    }
    quit();
    EXPECT_TRUE(image_unchanged());
}

// Keys typed ahead of a committing question (as a terminal without
// bracketed paste delivers a paste) are dropped when the question appears.
TEST_F(PasteSession, TypedAheadAnswersAreDropped) {
    tmux_->send_text("\x1bwy");  // Alt-W and its Y in one burst
    ASSERT_TRUE(tmux_->wait_for_text("Press Y to write sector"));
    tmux_->send_text("n");
    ASSERT_TRUE(tmux_->wait_until(
        [](const std::string& s) { return s.find("Press Y") == std::string::npos; }));

    tmux_->send_text(
        "\x1b"
        "etouch PWNED\r");  // Alt-E and a line in one burst
    ASSERT_TRUE(tmux_->wait_for_text("Command: "));
    EXPECT_TRUE(row_starts(21, "Command: " + std::string(71, ' '))) << tmux_->row(21);
    tmux_->send_key("Enter");  // an empty line runs nothing
    ASSERT_TRUE(tmux_->wait_until(
        [](const std::string& s) { return s.find("Command:") == std::string::npos; }));
    quit();
    EXPECT_TRUE(image_unchanged());
    EXPECT_FALSE(exists("PWNED"));
}

// Pastes split into reads with pauses between them: a bracketed paste that
// stalls stays text up to its end mark, and a paste through a terminal
// without bracketed paste ("Alt-W", then Ys in later reads) cannot answer
// the question. An edit waits to be written, and never is.
TEST_F(PasteSession, PastesSplitIntoReadsWriteNothing) {
    struct Case {
        const char* name;
        std::string first, rest;  // the reads, `pause_ms` apart
        int pause_ms;
        bool question;  // "Press Y" is on show after the last read
    };
    const Case cases[] = {
        {"bracketed, stalling a second", "\x1b[200~hello", "\xc3\xa6yy\x1b[201~", 1500, false},
        {"bracketed, stalling three", "\x1b[200~\x1bw", "yyy\x1b[201~", 3000, false},
        {"plain, half a second", "\x1bw", "yyyy", 500, true},
        {"plain, three seconds", "\x1bwy", "yyy", 3000, true},
    };
    tmux_->send_text("DE");  // typed: an edit that Alt-W Y would write
    ASSERT_TRUE(row_starts(3, "0000  DE 3C"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmux_->send_bytes(Bytes(c.first.begin(), c.first.end()));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
        tmux_->send_bytes(Bytes(c.rest.begin(), c.rest.end()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(tmux_->screen().find("Press Y") != std::string::npos, c.question)
            << tmux_->screen();
        if (c.question) tmux_->send_text("n");
        ASSERT_TRUE(tmux_->wait_until(
            [](const std::string& s) { return s.find("Press Y") == std::string::npos; }));
    }
    quit();
    EXPECT_TRUE(image_unchanged());
}

// What is typed while a DOS command runs (bracketed paste is off then) was
// meant for the command: none of it answers the request for a key or edits.
TEST_F(PasteSession, InputDuringADosCommandIsDropped) {
    tmux_->send_key("M-e");
    ASSERT_TRUE(tmux_->wait_for_text("Command: "));
    tmux_->send_text("sleep 2");
    tmux_->send_key("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux_->send_text("xDEAD\xc3\xa6y\x1bwy");
    ASSERT_TRUE(tmux_->wait_for_text("please press a key"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(tmux_->screen().find("please press a key"), std::string::npos);
    tmux_->send_text(" ");
    ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(row_starts(3, "0000  EB 3C")) << tmux_->row(3);
    EXPECT_EQ(tmux_->screen().find("Press Y"), std::string::npos);
    quit();
    EXPECT_TRUE(image_unchanged());
}

// Letters of Nordic and German keyboards share their code page 437 codes
// with Alt-keys (æ 91h Alt-W, Æ 92h Alt-E, ö 94h Alt-T, Ö 99h Alt-P). Typed,
// they are bytes in the ASCII pane and nothing in the hex pane.
TEST_F(PasteSession, TypedLettersAreTextNotCommands) {
    struct Case {
        const char* name;
        bool ascii_pane;
        std::string typed;
        std::string dump;  // how row 3 starts afterwards
    };
    const Case cases[] = {
        {"ASCII pane", true, "\xc3\xa6\xc3\x86\xc3\xb6\xc3\x96\xc3\xa5", "0000  91 92 94 99 86"},
        {"hex pane", false,
         "\xc3\xa6\xc3\x86\xc3\xb6\xc3\x96"
         "a",
         "0000  AB 3C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ascii_pane) tmux_->send_key("Tab");
        // Each letter a keystroke of its own, as typed.
        for (size_t at = 0; at < c.typed.size();) {
            const size_t length = static_cast<unsigned char>(c.typed[at]) >= 0xC0 ? 2 : 1;
            tmux_->send_text(c.typed.substr(at, length));
            at += length;
        }
        EXPECT_TRUE(row_starts(3, c.dump)) << tmux_->row(3);
        EXPECT_EQ(tmux_->screen().find("Press Y"), std::string::npos);
        EXPECT_EQ(tmux_->screen().find("Command:"), std::string::npos);
        EXPECT_EQ(tmux_->screen().find("New track"), std::string::npos);
        tmux_->send_key("NPage");
        ASSERT_TRUE(tmux_->wait_for_text("Sector: 02"));
        tmux_->send_key("PPage");
        ASSERT_TRUE(tmux_->wait_for_text("Sector: 01"));
    }
    quit();
    EXPECT_TRUE(image_unchanged());
}

// The wheel pages (PgUp/PgDn) in the sector view and does nothing at a prompt.
TEST_F(PasteSession, WheelPagesTheSectorViewOnly) {
    const std::vector<uint8_t> wheel_down = {0x1b, '[', 'M', 0x61, 0x24, 0x28};
    const std::vector<uint8_t> wheel_up = {0x1b, '[', 'M', 0x60, 0x24, 0x28};
    tmux_->send_bytes(wheel_down);
    EXPECT_TRUE(tmux_->wait_for_text("Sector: 02"));
    tmux_->send_bytes(wheel_up);
    EXPECT_TRUE(tmux_->wait_for_text("Sector: 01"));

    tmux_->send_key("M-s");
    ASSERT_TRUE(tmux_->wait_for_text("New sector"));
    const std::string prompt = tmux_->row(21);
    tmux_->send_bytes(wheel_down);
    tmux_->send_bytes(wheel_down);
    EXPECT_EQ(tmux_->row(21), prompt);
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_until(
        [](const std::string& s) { return s.find("New sector") == std::string::npos; }));
    EXPECT_NE(tmux_->row(1).find("Sector: 01"), std::string::npos) << tmux_->row(1);
    quit();
}

}  // namespace
