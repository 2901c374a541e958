// The PC's character set: the Unicode character of every code page 437 code.
// One table for the terminal's glyphs and for host file names typed on the
// PC's keyboard. Pure data.
#pragma once

namespace pc {

// The Unicode character of each CP437 code (00h is a blank).
extern const char32_t cp437_unicode[256];

// Writes the UTF-8 bytes (one to three) of a character below 10000h to out;
// returns their count.
int encode_utf8(char32_t code, char* out);

}  // namespace pc
