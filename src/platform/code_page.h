// Host text on the PC's screen: UCS-2 characters (a long file name) as
// code page 437 codes, "?" for a character the code page lacks. Pure;
// reads the PC's character table.
#pragma once
#include <cstddef>
#include <cstdint>

// The CP437 code of a character, or "?" when CP437 has none (control
// characters included).
uint8_t cp437_code_of(char32_t character);
// Writes the codes of `count` characters to `codes`.
void ucs2_to_cp437(const uint16_t* units, size_t count, uint8_t* codes);
