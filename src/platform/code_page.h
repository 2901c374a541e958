// Long file names against the PC's code page: UCS-2 characters as code page
// 437 codes ("?" for a character the code page lacks), typed CP437 bytes as
// Unicode, and the case folding names are compared with. Pure; reads the
// PC's character table.
#pragma once
#include <cstddef>
#include <cstdint>

// The CP437 code of a character, or "?" when CP437 has none (control
// characters included).
uint8_t cp437_code_of(char32_t character);
// Writes the codes of `count` characters to `codes`.
void ucs2_to_cp437(const uint16_t* units, size_t count, uint8_t* codes);
// The Unicode character of a CP437 code (a typed name's byte).
char32_t unicode_of_cp437(uint8_t code);
// A character as FAT compares names, without regard to case: ASCII and
// Latin-1 letters folded to upper case.
char32_t fold_name_case(char32_t character);
