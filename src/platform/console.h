// The program's standard streams: the bell and text on standard output,
// messages on standard error, and one line of console input with echo.
// Goes through the DOS console of the virtual PC.
#pragma once
#include <cstddef>

void sound_bell();  // the character 07h on standard output
void write_standard_output(const char* text);
void write_standard_error(const char* text);
// Reads one line (newline not stored). Returns its length; a length of
// capacity or more means the line did not fit and the buffer holds only a
// cut prefix, which callers must not use as if it were the line.
size_t read_console_line(char* buffer, size_t capacity);

// The interrupt signal: installs the program's handler (it never returns).
void install_interrupt_handler(void (*handler)(int));
