// Message formatting for the screen output: the printf conversions the
// program's messages use, done without the C library's general formatter.
// Owns nothing; writes only the buffer it is given.
#pragma once
#include <cstdarg>
#include <cstddef>

// Formats as vsnprintf does: at most capacity - 1 characters and a
// terminating zero (capacity > 0). %d %i %u %x %X %c %s %%, the flags - and 0,
// a width, a precision for %s and the l length are done here; a format with
// anything else is handed to vsnprintf whole.
void format_message(char* buffer, size_t capacity, const char* format, va_list arguments);
// A count with thousands separators ("19,833"), cut to capacity - 1
// characters.
void format_thousands(char* buffer, size_t capacity, unsigned long long value);
