// Crash-signal restore. The handler only writes prebuilt bytes, calls
// tcsetattr, puts the previous handler back and raises the signal again, so
// the crash still ends the process (and a sanitizer still reports it).
#include "pc/terminal/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {

namespace {

const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signal_count = sizeof crash_signals / sizeof crash_signals[0];

int terminal_fd = -1;
termios saved_settings;
bool settings_saved = false;

char undo[512];
size_t undo_length = 0;
volatile sig_atomic_t armed = 0;
struct sigaction previous[signal_count];

void (*close_at_exit)() = nullptr;
bool exit_hook_registered = false;

void write_undo_bytes() {
    size_t done = 0;
    while (done < undo_length) {
        ssize_t n = ::write(terminal_fd, undo + done, undo_length - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void on_crash(int signal_number) {
    emergency_restore();
    for (int i = 0; i < signal_count; ++i) {
        if (crash_signals[i] == signal_number) sigaction(signal_number, &previous[i], nullptr);
    }
    // Delivered when this handler returns, to the handler that was there
    // before (or the default action, which ends the process).
    raise(signal_number);
}

void at_exit() {
    if (armed && close_at_exit != nullptr) close_at_exit();
}

}  // namespace

bool save_terminal_settings(int fd) {
    terminal_fd = fd;
    settings_saved = tcgetattr(fd, &saved_settings) == 0;
    return settings_saved;
}

void arm_emergency_restore(const std::string& undo_bytes, void (*close_front_end)()) {
    undo_length = std::min(undo_bytes.size(), sizeof undo);
    std::memcpy(undo, undo_bytes.data(), undo_length);
    close_at_exit = close_front_end;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(at_exit) == 0;
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int i = 0; i < signal_count; ++i) sigaction(crash_signals[i], &action, &previous[i]);
    armed = 1;
}

void disarm_emergency_restore() {
    if (!armed) return;
    armed = 0;
    for (int i = 0; i < signal_count; ++i) sigaction(crash_signals[i], &previous[i], nullptr);
}

void emergency_restore() {
    if (!armed) return;
    armed = 0;
    write_undo_bytes();
    restore_terminal_settings();
}

void restore_terminal_settings() {
    if (settings_saved) tcsetattr(terminal_fd, TCSANOW, &saved_settings);
}

void set_raw_terminal_settings() {
    if (!settings_saved) return;
    termios raw = saved_settings;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal_fd, TCSANOW, &raw);
}

}  // namespace pc::terminal
