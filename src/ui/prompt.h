// The prompt line on row 21, the line editor behind it, the one InputLine and
// number reading (hexadecimal, or decimal after "#"). Reads keys raw (never
// the KeyTable or the mouse); writes only rows 21 and 22 and InputLine.
#pragma once
#include <cstdint>

// The last line typed: at most 79 bytes and a terminating zero.
extern char input_line[82];

// Whether a prompt for a number says that "#" makes it decimal.
enum class NumberHint { none, decimal };

// Shows text (with "(precede by # for decimal): " for NumberHint::decimal) on
// row 21, reads a line into input_line, clears rows 21 and 22 and leaves the
// cursor at row 22, column 0. Returns the number of bytes typed.
int16_t prompt_line(const char* text, NumberHint hint);
// prompt_line for a line whose Return commits (a command to run): keys typed
// before the prompt appeared are dropped, not typed into it.
int16_t prompt_committing_line(const char* text);
// The line editor: echoes at the ConsoleCursor; 80 keys at most, the 80th
// ends the line unstored. Pasted text is typed in, but neither its control
// characters nor the budget running out end the line. Returns the number of
// bytes stored.
int16_t read_line();
// input_line as a number, or FFFFh when it is not one.
uint16_t parse_input_number();
// input_line as a number of up to 32 bits (hexadecimal up to 8 digits, or
// decimal after "#" up to 4,294,967,294); false when it is not one, and for
// FFFFFFFF, which like FFFFh on the small layout reads as a bad number.
bool parse_wide_input_number(uint32_t& value);
// A decimal number, or FFFFh for an empty text or a non-digit.
uint16_t parse_decimal(const char* text);
// "Bad number - please try again" at the ConsoleCursor.
void report_bad_number();

// Start values of input_line and the saved position (start-up and tests).
void reset_navigate_state();
