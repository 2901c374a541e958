// The CP437 character set as a terminal shows it: one Unicode character per
// code (with an ASCII stand-in for terminals without UTF-8), and the way back
// from a typed Unicode character. Reads nothing; pure tables.
#pragma once
#include <cstdint>

#include "pc/cp437.h"

namespace pc::terminal {

// The Unicode character drawn for each CP437 code.
using pc::cp437_unicode;

// The printable ASCII character drawn for a code when the terminal cannot
// show Unicode.
char cp437_ascii(uint8_t code);

// The CP437 code of a typed character, or -1 when CP437 has no such glyph.
// Codes below 20h are never returned: typed text must not become control keys.
int unicode_to_cp437(char32_t character);

}  // namespace pc::terminal
