#include "platform/code_page.h"

#include "pc/cp437.h"

namespace {

uint8_t cp437_code(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<uint8_t>(character);
    for (int code = 0x80; code < 0x100; ++code)
        if (pc::cp437_unicode[code] == character) return static_cast<uint8_t>(code);
    return '?';
}

int continuation_bytes(uint8_t lead, char32_t& value) {
    if (lead >= 0xC2 && lead <= 0xDF) return value = lead & 0x1F, 1;
    if (lead >= 0xE0 && lead <= 0xEF) return value = lead & 0x0F, 2;
    if (lead >= 0xF0 && lead <= 0xF4) return value = lead & 0x07, 3;
    return -1;
}

}  // namespace

char32_t next_utf8_character(const char*& text) {
    const uint8_t lead = static_cast<uint8_t>(*text);
    if (lead == 0) return 0;
    ++text;
    if (lead < 0x80) return lead;
    char32_t value = 0;
    const int more = continuation_bytes(lead, value);
    if (more < 0) return '?';
    for (int i = 0; i < more; ++i) {
        const uint8_t byte = static_cast<uint8_t>(*text);
        if ((byte & 0xC0) != 0x80) return '?';
        value = value << 6 | (byte & 0x3F);
        ++text;
    }
    return value;
}

size_t utf8_to_cp437(const char* utf8, uint8_t* codes, size_t capacity) {
    size_t count = 0;
    while (count < capacity) {
        const char32_t character = next_utf8_character(utf8);
        if (character == 0) break;
        codes[count++] = cp437_code(character);
    }
    return count;
}
