// The tmux driver: every tmux call is a child process with its own argument
// vector (no shell quoting), its standard output collected through a pipe.
#include "support/tmux_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

namespace {

// Returns what the child wrote to standard output. A failed pipe, fork or exec also gives an empty
// string, so callers cannot tell failure from a command that printed nothing.
std::string run_tmux_process(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        ::close(out[0]);
        ::close(out[1]);
        // TMUX marks a process as running inside a tmux session; the tests may be started from
        // one, and the child must not take itself to be part of it.
        unsetenv("TMUX");
        std::vector<char*> argv;
        // execvp takes non-const pointers but does not change the strings, which stay alive in the
        // arguments vector.
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when exec fails. _exit skips the exit handlers and stdio buffers copied from the
        // test process, which exit would run and flush a second time.
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // The parent has closed its write end, otherwise read would never report end of file. A read
    // cut short by a signal is tried again.
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    // Reaped after the pipe is drained: waiting first could hang both sides once the output filled
    // the pipe. After a failed fork there is no child to wait for.
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return text;
}

// The process id keeps test programs running at the same time apart, the counter keeps sessions
// within one program apart: process 4321 makes morvane-test-4321-0, then morvane-test-4321-1.
std::string unique_server_name() {
    static std::atomic<int> counter{0};
    return "morvane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

std::string hex_byte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

// Blank cells that were never written are not captured: pad each row to the
// pane width, counting characters (UTF-8 lead bytes), not bytes.
std::string pad_to_width(std::string line, int width) {
    int characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: C3 A9 counts as one
    // character, so a row holding just that gets 79 blanks at width 80.
    for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
    if (characters < width) line.append(static_cast<size_t>(width - characters), ' ');
    return line;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const Environment& environment, int width,
                         int height)
    : server_(unique_server_name()), width_(width) {
    char pattern[] = "/tmp/morvane-tmux-XXXXXX";
    // mkdtemp writes the final name over the X's, hence the writable array. On failure directory_
    // stays empty and the destructor removes nothing.
    if (mkdtemp(pattern) != nullptr) directory_ = pattern;
    output_file_ = directory_ + "/output";

    // Options must be in place before the pane exists, so the server is
    // started and set up in the same invocation that makes the session.
    std::vector<std::string> args = {"tmux",
                                     "-L",
                                     server_,
                                     "-f",
                                     "/dev/null",
                                     "start-server",
                                     ";",
                                     "set",
                                     "-g",
                                     "default-terminal",
                                     "tmux-256color",
                                     ";",
                                     "set",
                                     "-g",
                                     "status",
                                     "off",
                                     ";",
                                     "set",
                                     "-g",
                                     "remain-on-exit",
                                     "on",
                                     ";",
                                     "set",
                                     "-g",
                                     "history-limit",
                                     "0",
                                     ";",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     "main",
                                     "-x",
                                     std::to_string(width),
                                     "-y",
                                     std::to_string(height)};
    // These options belong to new-session, so they have to come before the command, which is the
    // last argument.
    for (const auto& [name, value] : environment) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    args.push_back(command);
    run_tmux_process(args);
    // The process runner reports no status, so success is judged by asking the new server for its
    // session name; no answer means not started.
    started_ = !display("#{session_name}").empty();
}

// The server goes first, because its capture pipe may still be writing into the directory that is
// removed next.
TmuxSession::~TmuxSession() {
    kill();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> args = {"tmux", "-L", server_, "-f", "/dev/null"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return run_tmux_process(args);
}

std::string TmuxSession::display(const std::string& format) const {
    // Drops the line ending that tmux prints, so that callers can compare the answer directly, as
    // ended() does with "1".
    std::string text = tmux({"display-message", "-p", "-t", "main", format});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void TmuxSession::send_key(const std::string& name) {
    tmux({"send-keys", "-t", "main", name});
    std::this_thread::sleep_for(key_gap);
}

void TmuxSession::send_text(const std::string& text) {
    // With -l tmux does not look up key names: "Enter" is typed as five letters here, but presses
    // Return through send_key.
    tmux({"send-keys", "-t", "main", "-l", text});
    std::this_thread::sleep_for(key_gap);
}

void TmuxSession::send_bytes(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
    for (uint8_t b : bytes) args.push_back(hex_byte(b));
    tmux(args);
    std::this_thread::sleep_for(key_gap);
}

// X10 numbers the right button 2 (1 is the middle one) and adds 32 to each value, with cells
// counted from 1. A right press at column 5, row 0 sends 34, 38, 33. Coordinates above 222 do not
// fit in the byte.
void TmuxSession::send_mouse_press(int button, int column, int row) {
    const uint8_t code = button == 0 ? 0 : 2;
    const uint8_t x = static_cast<uint8_t>(33 + column), y = static_cast<uint8_t>(33 + row);
    // The press, then the release (button code 3) that a terminal sends.
    send_bytes(
        {0x1B, '[', 'M', static_cast<uint8_t>(32 + code), x, y, 0x1B, '[', 'M', 32 + 3, x, y});
}

std::vector<std::string> TmuxSession::rows() const {
    // -N keeps trailing spaces that the program wrote; pad_to_width then supplies cells that were
    // never written.
    std::string text = tmux({"capture-pane", "-p", "-N", "-t", "main"});
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(pad_to_width(line, width_));
    return lines;
}

// Captures the whole pane anew, so two calls may see different screens. A row outside the capture
// gives an empty string.
std::string TmuxSession::row(int r) const {
    std::vector<std::string> lines = rows();
    if (r < 0 || r >= static_cast<int>(lines.size())) return {};
    return lines[static_cast<size_t>(r)];
}

std::string TmuxSession::screen() const {
    std::string text;
    for (const std::string& line : rows()) text += line + "\n";
    return text;
}

std::string TmuxSession::screen_with_attributes() const {
    return tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"});
}

TmuxSession::Cursor TmuxSession::cursor() const {
    Cursor c;
    std::string text = display("#{cursor_x} #{cursor_y} #{cursor_flag}");
    int flag = 0;
    // The cursor counts as visible only if all three numbers were read; an empty answer leaves it
    // hidden at 0,0.
    if (std::sscanf(text.c_str(), "%d %d %d", &c.column, &c.row, &flag) == 3) c.visible = flag != 0;
    return c;
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
    // screen() puts a newline after each row, so text that wraps onto the next row is not found.
    return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; },
                      timeout);
}

bool TmuxSession::wait_until(const std::function<bool(const std::string&)>& ready,
                             std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The screen is tested before the clock, so even a zero time-out gets one look.
        if (ready(screen())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void TmuxSession::start_output_capture() {
    // tmux hands this line to a shell, hence the quotes around the path. Output from before the
    // call is not included, and a later capture appends to the same file.
    tmux({"pipe-pane", "-O", "-t", "main", "cat >> '" + output_file_ + "'"});
}

// Reads the whole file again on each call, and gives an empty string while no file exists. The
// copy is written by another process, so it can lag behind the screen.
std::string TmuxSession::output() const {
    std::ifstream in(output_file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t TmuxSession::output_bytes() const {
    struct stat s;
    if (stat(output_file_.c_str(), &s) != 0) return 0;
    return static_cast<size_t>(s.st_size);
}

void TmuxSession::resize(int width, int height) {
    tmux(
        {"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
    // Kept in step with the pane, because rows() pads to this width.
    width_ = width;
}

int TmuxSession::pane_pid() const {
    return std::atoi(display("#{pane_pid}").c_str());
}

// Works because remain-on-exit keeps the dead pane available for queries. A server that does not
// answer counts as not ended.
bool TmuxSession::ended() const {
    return display("#{pane_dead}") == "1";
}

int TmuxSession::exit_status() const {
    if (!ended()) return -1;
    return std::atoi(display("#{pane_dead_status}").c_str());
}

// Once kill() has run, ended() can no longer become true, so this waits out the full time-out and
// returns false.
bool TmuxSession::wait_for_end(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void TmuxSession::kill() {
    if (!started_) return;
    tmux({"kill-server"});
    // Makes a second call harmless, such as the destructor's after an explicit kill().
    started_ = false;
}

}  // namespace test
