// The real binary in tmux, ended from outside. SIGINT, SIGTERM and SIGHUP at
// the drive prompt, in the editor, during a search and during a prompt give
// the clean-up: the terminal back as it was, the abort message on standard
// error, exit status 1, and an open build-a-file output holding every sector
// appended to it. SIGKILL right after a confirmed write leaves the write in
// the image. During a DOS command, a terminating signal ends every process
// of it, and Ctrl-Z and fg give the editor back with its modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/demo_copy.h"
#include "media/drive_mapping.h"
#include "support/scratch_directory.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

using test::read_file;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Logical sectors of a drive mapping, read as the editor reads them.
Bytes drive_sectors(const std::string& mapping, uint64_t first, uint64_t count) {
    std::string error;
    auto drive = pc::open_drive(pc::parse_drive_mapping(mapping), error);
    if (drive == nullptr) return {};
    Bytes bytes(count * 512);
    if (drive->read(first * 512, bytes.data(), bytes.size()) != pc::status_ok) return {};
    return bytes;
}

// Waits until a file has something in it.
bool file_written(const fs::path& path, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        if (fs::file_size(path, error) > 0 && !error) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The first child of a process: the editor under its shell.
int child_of(int pid) {
    const std::string children =
        read_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return std::atoi(children.c_str());
}

class TemporaryFolder : public test::ScratchDirectory {
  public:
    TemporaryFolder() : ScratchDirectory("abort") {}
    fs::path path() const { return ScratchDirectory::path(); }
};

enum class Where { drive_prompt, editor, search, prompt };

const char* where_name(Where w) {
    switch (w) {
        case Where::drive_prompt:
            return "DrivePrompt";
        case Where::editor:
            return "Editor";
        case Where::search:
            return "Search";
        case Where::prompt:
            return "Prompt";
    }
    return "";
}

class AbortPath : public ::testing::TestWithParam<std::tuple<Where, int>> {
  protected:
    bool shows(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return tmux_->wait_for_text(text, timeout);
    }
    bool gone(const std::string& text) {
        return tmux_->wait_until(
            [&](const std::string& screen) { return screen.find(text) == std::string::npos; });
    }

    // Opens the output file and appends sectors 0 and 1 of drive C to it.
    void append_two_sectors(const fs::path& output) {
        tmux_->send_key("M-m");
        ASSERT_TRUE(shows("Output file:"));
        tmux_->send_text(output.string());
        tmux_->send_key("Enter");
        ASSERT_TRUE(shows("X to close the file"));
        tmux_->send_text("S");
        ASSERT_TRUE(gone("X to close the file"));
        tmux_->send_key("NPage");
        ASSERT_TRUE(shows("Sector: 02"));
        tmux_->send_key("M-m");
        ASSERT_TRUE(shows("X to close the file"));
        tmux_->send_text("S");
        ASSERT_TRUE(gone("X to close the file"));
    }

    void go_to(Where where) {
        switch (where) {
            case Where::drive_prompt:
                tmux_->send_key("Escape");
                ASSERT_TRUE(gone("Drive: C"));
                ASSERT_TRUE(shows("Drive name or RETURN to end:"));
                break;
            case Where::editor:
                break;
            case Where::search:
                // A string the disc does not hold, on a disc cut short: the
                // scan runs to the cut and waits there on the read error's
                // report, inside the search however fast the scan is.
                tmux_->send_key("M-f");
                ASSERT_TRUE(shows("String:"));
                tmux_->send_text("zqxjvkzqxjvk");
                tmux_->send_key("Enter");
                ASSERT_TRUE(shows("Search mask"));
                tmux_->send_key("Enter");
                ASSERT_TRUE(shows("Disc read error - Sector not found", 60s));
                break;
            case Where::prompt:
                tmux_->send_key("M-l");
                ASSERT_TRUE(shows("New logical sector"));
                tmux_->send_text("12");
                break;
        }
    }

    std::unique_ptr<test::TmuxSession> tmux_;
};

TEST_P(AbortPath, CleansUpAndKeepsTheOutputFile) {
    const auto [where, signal_number] = GetParam();
    TemporaryFolder folder;
    const fs::path output = folder.path() / "rescued.bin";
    const fs::path errors = folder.path() / "stderr", status = folder.path() / "status";
    const fs::path modes = folder.path() / "stty";
    const fs::path demo = fs::path(MORVANE_DEMO_DIR) / "harddisc.img";
    std::string disc = "ro:" + demo.string();
    if (where == Where::search) {
        const fs::path cut = folder.path() / "harddisc.img";
        fs::copy_file(demo, cut);
        fs::resize_file(cut, fs::file_size(demo) * 2 / 3);
        disc = "ro:" + cut.string();
    }
    const std::string command = std::string(MORVANE_BINARY) + " 2>" + errors.string() +
                                "; echo EXIT=$? >" + status.string() + "; stty -a >" +
                                modes.string() + "; exec sleep 600";
    tmux_ = std::make_unique<test::TmuxSession>(
        command, test::TmuxSession::Environment{{"MORVANE_C", disc}});
    ASSERT_TRUE(tmux_->started());
    ASSERT_TRUE(shows("Drive name or RETURN to end:"));
    tmux_->send_text("C");
    ASSERT_TRUE(shows("Drive: C  Side: 0  Track: 000  Sector: 01", 30s));
    append_two_sectors(output);
    go_to(where);
    const int editor = child_of(tmux_->pane_pid());
    ASSERT_GT(editor, 0);
    ASSERT_EQ(::kill(editor, signal_number), 0);
    // The shell stays on after the editor (a dead pane shows no cursor).
    ASSERT_TRUE(file_written(modes, 20s));

    EXPECT_EQ(read_text(status), "EXIT=1\n");
    EXPECT_EQ(read_text(errors), "MORVANE aborted. System cleaned up\n");
    // The terminal as it was: normal screen, cursor shown, no mouse
    // reporting, and the line discipline cooked again.
    EXPECT_EQ(tmux_->tmux({"display", "-p", "-t", "main",
                           "#{alternate_on}#{cursor_flag}#{mouse_any_flag}#{mouse_standard_flag}"}),
              "0100\n");
    std::istringstream line_modes(read_text(modes));
    const std::vector<std::string> words{std::istream_iterator<std::string>(line_modes), {}};
    for (const char* mode : {"icanon", "echo", "icrnl", "opost", "isig"})
        EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode;
    EXPECT_EQ(read_file(output), drive_sectors(disc, 0, 2));
}

INSTANTIATE_TEST_SUITE_P(Signals, AbortPath,
                         ::testing::Combine(::testing::Values(Where::drive_prompt, Where::editor,
                                                              Where::search, Where::prompt),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const ::testing::TestParamInfo<AbortPath::ParamType>& info) {
                             const int s = std::get<1>(info.param);
                             return std::string(where_name(std::get<0>(info.param))) +
                                    (s == SIGINT    ? "Sigint"
                                     : s == SIGTERM ? "Sigterm"
                                                    : "Sighup");
                         });

// Processes whose command line holds `text` (a marker no other test uses).
int processes_running(const std::string& text) {
    int found = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = read_text(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) ++found;
    }
    return found;
}

bool waited_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A DOS command runs in a process group of its own, which a terminating
// signal reaches whole: the commands its shell started end with it, none
// left running under init.
TEST(Signals, TerminatingSignalDuringADosCommandEndsEveryProcessOfIt) {
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const std::string marker =
            "30." + std::to_string(signal_number) + std::to_string(::getpid());
        // The pane's shell stays on after the editor, keeping the terminal
        // open: nothing hangs up what was left running.
        test::TmuxSession tmux(
            std::string(MORVANE_BINARY) + "; exec sleep 600",
            {{"MORVANE_A", "ro:" + (fs::path(MORVANE_DEMO_DIR) / "floppy144.img").string()}});
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
        tmux.send_text("A");
        ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
        tmux.send_key("M-e");
        ASSERT_TRUE(tmux.wait_for_text("Command: "));
        tmux.send_text("sleep " + marker + "; echo done");
        tmux.send_key("Enter");
        ASSERT_TRUE(waited_for([&] { return processes_running("sleep " + marker) >= 1; }, 10s));
        const int editor = child_of(tmux.pane_pid());
        ASSERT_GT(editor, 0);
        ASSERT_EQ(::kill(editor, signal_number), 0);
        EXPECT_TRUE(
            waited_for([&] { return !fs::exists("/proc/" + std::to_string(editor)); }, 10s));
        EXPECT_TRUE(waited_for([&] { return processes_running(marker) == 0; }, 10s))
            << "left running: " << processes_running(marker);
    }
}

// Ctrl-Z during a DOS command stops the editor with it, as a job of the
// shell that started it; after fg the command ends as usual and the editor
// comes back with its screen and the mouse.
TEST(Signals, StopAndContinueDuringADosCommand) {
    // The command runs until the test lets it end (the file $GO appears),
    // however slow the machine.
    TemporaryFolder folder;
    const fs::path go = folder.path() / "go";
    test::TmuxSession tmux(
        "exec bash --norc --noprofile -i",
        {{"MORVANE_A", "ro:" + (fs::path(MORVANE_DEMO_DIR) / "floppy144.img").string()},
         {"MORVANE_JOURNAL", "off"},
         {"GO", go.string()}});
    ASSERT_TRUE(tmux.started());
    tmux.send_text("PS1='sh''ell> '");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("shell> ")) << tmux.screen();
    tmux.send_text(MORVANE_BINARY);
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    tmux.send_key("M-e");
    ASSERT_TRUE(tmux.wait_for_text("Command: "));
    const std::string sleep = "sleep 0.1" + std::to_string(::getpid());
    tmux.send_text("until [ -e $GO ]; do " + sleep + "; done; echo fin''ished");
    tmux.send_key("Enter");
    ASSERT_TRUE(waited_for([&] { return processes_running(sleep) >= 1; }, 10s));
    tmux.send_key("C-z");
    ASSERT_TRUE(tmux.wait_for_text("Stopped")) << tmux.screen();
    tmux.send_text("fg");
    tmux.send_key("Enter");
    // Stopped until fg continues it, the loop then sees its end at once.
    std::ofstream(go.string()).put('\n');
    ASSERT_TRUE(tmux.wait_for_text("finished", 10s)) << tmux.screen();
    ASSERT_TRUE(tmux.wait_for_text("please press a key"));
    const std::vector<std::string> modes = {"display", "-p", "-t", "main",
                                            "#{alternate_on}#{mouse_standard_flag}"};
    EXPECT_EQ(tmux.tmux(modes), "01\n");
    tmux.send_text(" ");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    EXPECT_EQ(tmux.tmux(modes), "11\n");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    // The shell has the terminal again.
    tmux.send_text("echo back$((1+1))");
    tmux.send_key("Enter");
    EXPECT_TRUE(tmux.wait_for_text("back2"));
}

TEST(Kill, SigkillRightAfterAConfirmedWriteLeavesTheWrite) {
    TemporaryFolder folder;
    const fs::path image = folder.path() / "floppy144.img";
    fs::copy_file(fs::path(MORVANE_DEMO_DIR) / "floppy144.img", image);
    const Bytes before = read_file(image);
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image.string()}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 000  Sector: 01"));
    tmux.send_key("NPage");
    ASSERT_TRUE(tmux.wait_for_text("Sector: 02"));
    tmux.send_text("5A");
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector 02 track 0000 side 0:"));
    tmux.send_text("Y");
    // The next key is taken only once the write has returned.
    tmux.send_key("NPage");
    ASSERT_TRUE(tmux.wait_for_text("Sector: 03"));
    ASSERT_EQ(::kill(tmux.pane_pid(), SIGKILL), 0);
    ASSERT_TRUE(tmux.wait_for_end());

    Bytes expected = before;
    expected[512] = 0x5A;
    EXPECT_EQ(read_file(image), expected);
}

}  // namespace
