// Host text on the PC's screen: UTF-8 (a long file name) as code page 437
// codes, "?" for a character the code page lacks. Pure; reads the PC's
// character table.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the CP437 codes of the UTF-8 text (at most `capacity`) and returns
// their count. A malformed byte counts as one "?".
size_t utf8_to_cp437(const char* utf8, uint8_t* codes, size_t capacity);
// The next character of UTF-8 text, moving `text` past it; a malformed byte
// reads as "?". 0 at the end.
char32_t next_utf8_character(const char*& text);
