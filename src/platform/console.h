// The program's standard streams: the bell and text on standard output,
// messages on standard error, and one line of console input with echo.
// Goes through the DOS console of the virtual PC.
#pragma once
#include <cstddef>
#include <cstdint>

void sound_bell();  // the character 07h on standard output
void write_standard_output(const char* text);
void write_standard_error(const char* text);
// Reads one line (newline not stored). Returns its length; a length of
// capacity or more means the line did not fit and the buffer holds only a
// cut prefix, which callers must not use as if it were the line.
size_t read_console_line(char* buffer, size_t capacity);

// Runs one command line through the host's command interpreter with the
// terminal handed to it; -1 (errno set) when the interpreter did not start.
int run_command_line(const char* line);
// Moves the ConsoleCursor to where the console output left the cursor.
void follow_console_cursor();
// Ends the program with its exit status.
[[noreturn]] void end_program(int status);

// The interrupt signal: installs the program's handler (it never returns).
void install_interrupt_handler(void (*handler)(int));
