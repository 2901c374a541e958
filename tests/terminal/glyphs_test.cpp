// The CP437 tables: the way back from typed characters, and the ASCII
// stand-ins for terminals without UTF-8.
#include "pc/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

using namespace pc::terminal;

// Code 0 is left out because it is drawn as a space, the glyph of 20h too, and would count as a
// repeat.
TEST(Glyphs, EveryGlyphAboveAsciiTypesBackAsItsCode) {
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        EXPECT_TRUE(seen.insert(cp437_unicode[code]).second) << "code " << code << " repeats";
        const int back = unicode_to_cp437(cp437_unicode[code]);
        // Codes 01h to 1Fh and 7Fh have glyphs but no way back: U+263A is the glyph of 01h, which
        // as a typed character would be Ctrl-A.
        if (code >= 0x20 && code != 0x7F) {
            EXPECT_EQ(back, code) << "code " << code;
        } else {
            EXPECT_EQ(back, -1) << "code " << code << " must not type a control key";
        }
    }
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\n'), -1);
}

TEST(Glyphs, AsciiStandInsArePrintableAndPlain) {
    for (int code = 0; code < 256; ++code) {
        const char c = cp437_ascii(static_cast<uint8_t>(code));
        // The cast matters because isprint is undefined for a negative char.
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "code " << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(c, code);
        }
    }
    const struct {
        uint8_t code;
        char stand_in;
    } cases[] = {{0x00, ' '}, {0x82, 'e'}, {0x8E, 'A'}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'},
                 {0xCD, '='}, {0xC9, '+'}, {0xDA, '+'}, {0xB1, '#'}, {0xDB, '#'}, {0xFF, ' '}};
    // Without int() the uint8_t would be printed as a character, not as a number.
    for (const auto& c : cases) EXPECT_EQ(cp437_ascii(c.code), c.stand_in) << int(c.code);
}

}  // namespace
