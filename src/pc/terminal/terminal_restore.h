// Last-resort restore of the terminal for the ways out that skip the front
// end's orderly close: crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) and exit() from anywhere. Keeps a copy of the terminal settings
// taken before curses started and the bytes that undo what curses switched on;
// touches nothing else.
#pragma once
#include <string>

namespace pc::terminal {

// Saves the settings of the terminal on `fd` (before curses changes them).
bool save_terminal_settings(int fd);
// Stores the undo bytes and installs the crash handlers; `close_front_end`
// runs at exit() if the front end is still open then.
void arm_emergency_restore(const std::string& undo_bytes, void (*close_front_end)());
// Removes the crash handlers again (the front end closed in order).
void disarm_emergency_restore();
// Writes the undo bytes and puts the saved settings back. Async-signal-safe.
void emergency_restore();
// Puts the saved settings back, nothing else.
void restore_terminal_settings();
// Raw mode made from the saved settings: single keys, no echo, no signals
// (for reading keys while curses has handed the terminal back).
void set_raw_terminal_settings();

}  // namespace pc::terminal
