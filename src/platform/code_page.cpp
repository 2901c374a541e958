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
