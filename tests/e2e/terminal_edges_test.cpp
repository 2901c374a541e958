// The real binary at the edges of its terminal and host: files that are not
// files, a terminal that cannot place the cursor, signals while a DOS command
// runs, a terminal too small to show the screen, the screens around DOS
// commands, and a terminal without UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/demo_copy.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int first_child(int pid) {
    const std::string children =
        read_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return std::atoi(children.c_str());
}

bool process_alive(int pid) {
    return pid > 0 && ::kill(pid, 0) == 0 &&
           read_text("/proc/" + std::to_string(pid) + "/stat").find(") Z ") == std::string::npos;
}

class TerminalEdges : public ::testing::Test {
  protected:
    void start(const std::string& command, test::TmuxSession::Environment environment = {},
               int width = 80, int height = 25) {
        environment.push_back({"MORVANE_A", copy_.image().string()});
        tmux_ = std::make_unique<test::TmuxSession>(command, environment, width, height);
        ASSERT_TRUE(tmux_->started());
    }
    void open_drive_a() {
        ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
        tmux_->send_text("A");
        ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    }
    void run_dos_command(const std::string& line) {
        tmux_->send_key("M-e");
        ASSERT_TRUE(tmux_->wait_for_text("Command: "));
        tmux_->send_text(line);
        tmux_->send_key("Enter");
    }
    fs::path fifo(const std::string& name) {
        const fs::path path = copy_.file(name);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }

    test::DemoCopy copy_{"floppy144.img", "edges"};
    std::unique_ptr<test::TmuxSession> tmux_;
};

// A FIFO named as the key file or as the output file is refused at once; the
// program goes on (nobody ever opens the other end).
TEST_F(TerminalEdges, FifoKeyFileAndOutputFileAreRefusedAtOnce) {
    const fs::path keys = fifo("keys.pipe");
    const fs::path output = fifo("out.pipe");
    start("exec " MORVANE_BINARY " '" + keys.string() + "'");
    EXPECT_TRUE(tmux_->wait_for_text("is not a file (a pipe, device or directory)", 2s))
        << tmux_->screen();
    ASSERT_TRUE(tmux_->wait_for_text("Type new filename or press RETURN"));
    tmux_->send_key("Enter");
    open_drive_a();
    tmux_->send_key("M-m");
    ASSERT_TRUE(tmux_->wait_for_text("Output file:"));
    tmux_->send_text(output.string());
    tmux_->send_key("Enter");
    EXPECT_TRUE(tmux_->wait_for_text("Not opened - it is not a file", 2s)) << tmux_->screen();
    tmux_->send_text(" ");
    tmux_->send_key("Escape");
    ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
    tmux_->send_key("Enter");
    EXPECT_TRUE(tmux_->wait_for_end());
    EXPECT_EQ(tmux_->exit_status(), 0);
}

// The shell stays on after the editor (a dead pane shows no cursor),
// leaving its exit status and the terminal's modes in files.
std::string wrapped(const std::string& command, const test::DemoCopy& copy) {
    return command + " 2>'" + copy.file("errors").string() + "'; echo EXIT=$? >'" +
           copy.file("status").string() + "'; stty -a >'" + copy.file("modes").string() +
           "'; sleep 10";
}

bool file_written(const fs::path& path, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        std::error_code error;
        if (fs::file_size(path, error) > 0 && !error) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(TerminalEdges, TerminalThatCannotPlaceTheCursorIsRefused) {
    start(wrapped("TERM=dumb " MORVANE_BINARY, copy_));
    ASSERT_TRUE(file_written(copy_.file("modes"), 5s));
    EXPECT_EQ(read_text(copy_.file("status")), "EXIT=2\n");
    EXPECT_EQ(read_text(copy_.file("errors")),
              "The terminal named by TERM cannot place the cursor: use one that can.\n");
    EXPECT_EQ(tmux_->screen().find("Drive name"), std::string::npos);
}

// SIGTERM and SIGHUP while a DOS command runs end the command and then the
// editor, cleanly; an outside SIGINT ends the editor once the command is done.
TEST_F(TerminalEdges, SignalsDuringADosCommand) {
    struct Case {
        const char* name;
        int signal_number;
        const char* command;
        std::chrono::milliseconds earliest, latest;  // of the editor's end
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, "sleep 20", 0ms, 1000ms},
        {"SIGHUP", SIGHUP, "sleep 20", 0ms, 1000ms},
        {"SIGINT from outside", SIGINT, "sleep 2", 1200ms, 4000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"errors", "status", "modes"}) fs::remove(copy_.file(name));
        start(wrapped(MORVANE_BINARY, copy_));
        open_drive_a();
        run_dos_command(c.command);
        const int editor = first_child(tmux_->pane_pid());
        int child = 0;
        const auto give_up = Clock::now() + 3s;
        while ((child = first_child(editor)) == 0 && Clock::now() < give_up)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(child, 0);
        std::this_thread::sleep_for(200ms);
        const auto sent = Clock::now();
        ASSERT_EQ(::kill(editor, c.signal_number), 0);
        ASSERT_TRUE(file_written(copy_.file("status"), c.latest + 1000ms));
        const auto took = Clock::now() - sent;
        EXPECT_LE(took, c.latest);
        EXPECT_GE(took, c.earliest);
        EXPECT_EQ(read_text(copy_.file("status")), "EXIT=1\n");
        EXPECT_FALSE(process_alive(child));
        EXPECT_EQ(read_text(copy_.file("errors")), "MORVANE aborted. System cleaned up\n");
        ASSERT_TRUE(file_written(copy_.file("modes"), 2s));
        // Normal screen, cursor shown, no mouse reporting, cooked line modes.
        EXPECT_EQ(tmux_->tmux({"display", "-p", "-t", "main",
                               "#{alternate_on}#{cursor_flag}#{mouse_any_flag}"}),
                  "010\n");
        std::istringstream modes(read_text(copy_.file("modes")));
        const std::vector<std::string> words{std::istream_iterator<std::string>(modes), {}};
        for (const char* mode : {"icanon", "echo", "isig"})
            EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode;
        tmux_.reset();
    }
}

// Keys typed while the terminal is too small are dropped, not run once it
// is large enough again: they were aimed at a screen nobody saw.
TEST_F(TerminalEdges, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
    start("exec " MORVANE_BINARY);
    open_drive_a();
    tmux_->resize(60, 20);
    ASSERT_TRUE(tmux_->wait_for_text("Terminal too small (60 x 20)"));
    tmux_->send_key("NPage");
    tmux_->send_key("NPage");
    // A second small size, once shown, tells that the keys before it were read.
    tmux_->resize(70, 20);
    ASSERT_TRUE(tmux_->wait_for_text("Terminal too small (70 x 20)"));
    tmux_->resize(80, 24);
    ASSERT_TRUE(tmux_->wait_until(
        [](const std::string& s) { return s.find("too small") == std::string::npos; }));
    tmux_->send_key("NPage");
    EXPECT_TRUE(tmux_->wait_for_text("Sector: 02")) << tmux_->row(1);
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(tmux_->row(1).find("Sector: 02"), std::string::npos) << tmux_->row(1);
}

// On 80 x 24 every screen is usable and no key is lost: rows 0-23 as they
// are, row 24 shown in place of a blank row 23, and one row scrolled when
// both hold text.
TEST_F(TerminalEdges, EightyByTwentyFourShowsEveryScreen) {
    start("exec " MORVANE_BINARY, {{"MORVANE_D", "ro:" MORVANE_DEMO_DIR "/nondos.img"}}, 80, 24);
    ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
    EXPECT_EQ(tmux_->screen().find("too small"), std::string::npos);
    tmux_->send_text("A");
    ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    EXPECT_EQ(tmux_->row(0).substr(0, 25), "MS-DOS DISC SECTOR EDITOR");
    tmux_->key_gap = 20ms;  // typed ahead: none may be lost
    for (int i = 0; i < 5; ++i) tmux_->send_key("NPage");
    tmux_->key_gap = 120ms;
    EXPECT_TRUE(tmux_->wait_for_text("Sector: 06")) << tmux_->row(1);
    tmux_->send_key("M-f");
    tmux_->send_text("NOT-ON-THE-DISC");
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("Search mask"));
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("This string cannot be found - please press a key", 10s));
    EXPECT_EQ(tmux_->row(22).substr(0, 27), "This string cannot be found");
    tmux_->send_text(" ");
    tmux_->send_key("F1");
    ASSERT_TRUE(tmux_->wait_for_text("Page 1"));
    EXPECT_EQ(tmux_->row(20).substr(19, 20), "Press [Return] for P");
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("Page 2"));
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("Page 3"));
    // Row 24's journal line stands on the terminal's last row, row 23 being blank.
    EXPECT_NE(tmux_->row(23).find("morvane-undo undo IMAGE"), std::string::npos);
    EXPECT_NE(tmux_->row(21).find("Press [Return] to exit"), std::string::npos);
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("Sector: 06"));
    tmux_->send_key("Escape");
    ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
    // The non-DOS disc, described by hand: the question, the selectors, the
    // described sectors.
    tmux_->send_text("D");
    ASSERT_TRUE(tmux_->wait_for_text("Describe the format of this disc by hand (Y/N)?"));
    tmux_->send_text("y");
    ASSERT_TRUE(tmux_->wait_for_text("Please select number of sides"));
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("Please select physical sector size in bytes"));
    EXPECT_EQ(tmux_->row(10).substr(0, 6), " 1024 ");
    tmux_->send_key("Enter");
    for (const char* answer : {"40", "0", "16"}) {
        tmux_->send_text(answer);
        tmux_->send_key("Enter");
    }
    ASSERT_TRUE(tmux_->wait_for_text("Drive: D  Side: 0  Track: 000  Sector: 00"));
    EXPECT_EQ(tmux_->row(3).substr(55, 16), "TRACK 00 SECTOR ") << tmux_->screen();
    tmux_->send_key("Escape");
    ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
    // The drive prompt runs down the screen: once rows 23 and 24 both hold
    // text, the view scrolls by one and the prompt stays on the last row.
    for (int i = 0; i < 12; ++i) {
        tmux_->send_text("B");
        ASSERT_TRUE(tmux_->wait_for_text("unrecognised format/no disc"));
    }
    ASSERT_TRUE(tmux_->wait_until([](const std::string& s) {
        return s.substr(s.rfind('\n', s.size() - 2) + 1).rfind("Drive name or RETURN", 0) == 0;
    })) << tmux_->screen();
    tmux_->send_key("Enter");
    EXPECT_TRUE(tmux_->wait_for_end());
    EXPECT_EQ(tmux_->exit_status(), 0);
}

// On a terminal larger than the screen the cells around it keep the
// terminal's own colours: no black background is sent for them.
TEST_F(TerminalEdges, CellsOutsideTheScreenKeepTheTerminalsColours) {
    start("exec " MORVANE_BINARY, {}, 100, 30);
    open_drive_a();
    const std::string screen = tmux_->screen_with_attributes();
    EXPECT_EQ(screen.find("\x1b[40m"), std::string::npos);
}

// Each DOS command starts on a cleared screen, from the top left; the
// request for a key follows its output; the shell gets a fresh line at the end.
TEST_F(TerminalEdges, ScreensAroundDosCommands) {
    start(MORVANE_BINARY "; echo SHELL-AFTER");
    open_drive_a();
    for (const char* word : {"first", "second"}) {
        SCOPED_TRACE(word);
        run_dos_command(std::string("echo ") + word);
        ASSERT_TRUE(tmux_->wait_for_text("please press a key"));
        EXPECT_EQ(tmux_->row(0).substr(0, 6),
                  std::string(word) + std::string(6 - std::strlen(word), ' '));
        EXPECT_EQ(tmux_->row(2).substr(0, 18), "please press a key");
        EXPECT_EQ(tmux_->screen().find(std::string(word) == "first" ? "second" : "first"),
                  std::string::npos);
        tmux_->send_text(" ");
        ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    }
    tmux_->send_key("Escape");
    ASSERT_TRUE(tmux_->wait_for_text("Drive name or RETURN to end"));
    tmux_->send_key("Enter");
    ASSERT_TRUE(tmux_->wait_for_text("SHELL-AFTER"));
    bool at_line_start = false;
    for (const std::string& row : tmux_->rows())
        if (row.compare(0, 11, "SHELL-AFTER") == 0) at_line_start = true;
    EXPECT_TRUE(at_line_start) << tmux_->screen();
}

// Under a locale without UTF-8 every byte sent to the terminal is ASCII: the
// dump's glyphs, the help pages, the prompt echo and the console after a
// DOS command.
TEST_F(TerminalEdges, NonUtf8LocaleSendsAsciiOnly) {
    start("sleep 0.5; exec " MORVANE_BINARY, {{"LANG", "C"}, {"LC_ALL", "C"}});
    tmux_->start_output_capture();
    open_drive_a();
    tmux_->send_key("F1");
    std::this_thread::sleep_for(300ms);
    tmux_->send_key("Escape");
    tmux_->send_key("M-s");
    ASSERT_TRUE(tmux_->wait_for_text("New sector"));
    tmux_->send_text(
        "\xc3\xa9"
        "1");
    tmux_->send_key("Enter");
    run_dos_command("true");
    ASSERT_TRUE(tmux_->wait_for_text("please press a key"));
    tmux_->send_text(" ");
    ASSERT_TRUE(tmux_->wait_for_text("Drive: A"));
    const std::string bytes = tmux_->output();
    ASSERT_GT(bytes.size(), 1000u);
    size_t high = 0;
    for (unsigned char c : bytes)
        if (c >= 0x80) ++high;
    EXPECT_EQ(high, 0u);
}

}  // namespace
