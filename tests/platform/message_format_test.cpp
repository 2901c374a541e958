// Message formatting gives what the C library's formatter gives, for the
// conversions it does itself, for those it hands on, and when the text is cut
// at the buffer's end; and formatted text reaches the screen exactly as the
// same characters written one by one with put_char.
#include "platform/message_format.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform_fixture.h"

namespace {

// The attribute lets the compiler check the arguments from the fourth on against the format, the
// third. The result is copied up to the terminator, so the capacity must be at least 1, and bytes
// after the terminator play no part in a comparison.
__attribute__((format(printf, 3, 4))) std::string ours(char* buffer, size_t capacity,
                                                       const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_message(buffer, capacity, format, arguments);
    va_end(arguments);
    return buffer;
}

// Takes its own argument list, because a va_list that one formatter has walked through cannot be
// used again. The macro below therefore passes the arguments twice, and they must have no side
// effects.
__attribute__((format(printf, 3, 4))) std::string library(char* buffer, size_t capacity,
                                                          const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, capacity, format, arguments);
    va_end(arguments);
    return buffer;
}

// Formats the same arguments both ways into buffers of `capacity` bytes.
#define EXPECT_FORMATS_LIKE_SNPRINTF(capacity, ...)                                           \
    do {                                                                                      \
        char expected[512], got[512];                                                         \
        EXPECT_EQ(ours(got, capacity, __VA_ARGS__), library(expected, capacity, __VA_ARGS__)) \
            << #__VA_ARGS__;                                                                  \
    } while (0)

TEST(MessageFormatTest, MatchesTheLibraryFormatter) {
    const char name[] = "COMMAND COM";
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "Drive: %c  Side: %d  Track: %03X  Sector: %02X", 'A', 1,
                                 0x2B, 9);
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "  Logical sector: %04X  Cluster: %04X  ", 0xFBFF, 0xFFF6);
    // A precision cuts a string that has no terminator at that point: the name gives "COMMAND
    // .COM", "ab" is shorter than its limit and stays whole, and %.0s prints nothing.
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%.8s.%.3s|%.20s|%.0s|", name, name + 8, "ab", "x");
    // INT_MIN has no positive counterpart in an int, so its digits cannot be had by simply
    // negating it. With zero padding the sign comes first: -42 in five places is -0042.
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%5u|%-5d|%05d|%-4x|%d|%d", 42u, -7, -42, 3u, INT_MIN, 0);
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%x %X %lx %ld %lu %i", 0xabcdefu, 0u, 0x123456789abcdefUL,
                                 LONG_MIN, ULONG_MAX, INT_MAX);
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%s%%%c|%3c|%-3c|", "", 'q', 'r', 's');
    // Width is a minimum and precision a maximum: %10.3s gives seven blanks and "abc", while %2s
    // prints all of "abcd".
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%10.3s|%-6s|%2s|", "abcdef", "ab", "abcd");
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "Current search mask value is: %02X (#%03d)", 0xFF, 0xFF);
    // Handed on whole: conversions and flags of its own are not attempted.
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%d %+d % d %#x %.3d %*d %5.2f %s", 1, 2, 3, 0x1F, 4, 6, 5,
                                 2.5, "tail");
    // The cast reduces 300 to 44, so that is the number printed.
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%hhu|%llu|%zu", static_cast<unsigned char>(300), 7ull,
                                 sizeof(int));
}

TEST(MessageFormatTest, CutsTheTextAtTheBuffersEnd) {
    // The capacity counts the terminator, so 8 leaves room for "abcdefg". The cases after it cut
    // just behind a padded number, inside trailing blanks, and at capacity 1, where only the
    // terminator fits.
    EXPECT_FORMATS_LIKE_SNPRINTF(8, "%s", "abcdefghij");
    EXPECT_FORMATS_LIKE_SNPRINTF(8, "ab%05dcd", 123);
    EXPECT_FORMATS_LIKE_SNPRINTF(8, "%-10s|", "x");
    EXPECT_FORMATS_LIKE_SNPRINTF(1, "%s", "abc");
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%300d|", 5);
    EXPECT_FORMATS_LIKE_SNPRINTF(512, "%5000d|%.5000s|", 5, "abc");
    // The cut falls in the second string: 200 x and 55 y make the 255 characters that fit.
    EXPECT_FORMATS_LIKE_SNPRINTF(256, "%s%s", std::string(200, 'x').c_str(),
                                 std::string(100, 'y').c_str());
}

class FormattedScreenTest : public PlatformTest {};

TEST_F(FormattedScreenTest, PrintedTextLandsAsItsCharactersOneByOne) {
    // The first text fills its row exactly, so "Filename" starts on the next one. The second has
    // five cells left on the last row before it must wrap.
    const struct {
        int row, column;
        const char* text;
    } cases[] = {
        {1, 0,
         "Drive: A  Side: 0  Track: 000  Sector: 01  Logical sector: 0000  Cluster: "
         "0002  Filename: ABCDEFGH.IJK  <DIR>"},
        {24, 75, "wraps past the last row"},
        {5, 3, "tab\tand\r\nreturn\nline\n\tfeed \x01\x07\x1b\xff"},
        {30, 10, "from a row below the screen"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        for (int attribute : {0x1F, 0x4E}) {
            screen_attribute = static_cast<uint8_t>(attribute);
            bios_clear_screen();
            put_cursor(k.row, k.column);
            // The cast keeps \xff at 255 where char is signed.
            for (const char* p = k.text; *p != '\0'; ++p) put_char(static_cast<uint8_t>(*p));
            // The result of the character-by-character pass is saved here, because the second pass
            // clears the screen and starts again from the same cursor position.
            const std::string one_by_one = s.screen();
            const uint16_t cursor = console_cursor;
            // The remainder keeps the lookup within the 25 rows: row 30 reads row 5, and row 24 is
            // unchanged.
            const uint8_t colour = s.attribute(k.row % 25, k.column);

            bios_clear_screen();
            put_cursor(k.row, k.column);
            screen_print("%s", k.text);
            EXPECT_EQ(s.screen(), one_by_one);
            EXPECT_EQ(console_cursor, cursor);
            EXPECT_EQ(s.attribute(k.row % 25, k.column), colour);
        }
    }
}

}  // namespace
