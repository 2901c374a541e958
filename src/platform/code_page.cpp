/*
 * Converts between Unicode and CP437, passing 20h to 7Eh straight through and searching the
 * table's upper half for the rest.
 */
#include "platform/code_page.h"

#include "pc/cp437.h"

uint8_t cp437_code_of(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<uint8_t>(character);
    for (int code = 0x80; code < 0x100; ++code)
        if (pc::cp437_unicode[code] == character) return static_cast<uint8_t>(code);
    return '?';
}

void ucs2_to_cp437(const uint16_t* units, size_t count, uint8_t* codes) {
    for (size_t i = 0; i < count; ++i) codes[i] = cp437_code_of(units[i]);
}

char32_t unicode_of_cp437(uint8_t code) {
    return code >= 0x20 && code < 0x7F ? code : pc::cp437_unicode[code];
}

char32_t fold_name_case(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    // F7h is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    // Its capital lies outside Latin-1, so subtracting 20h would be wrong.
    if (c == 0xFF) return 0x178;
    return c;
}
