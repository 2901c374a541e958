// Screen output: the ConsoleCursor rules of single characters, tabs, blanking
// to the end of a row, and formatted output.
#include <cstring>
#include <string>

#include "platform_fixture.h"

namespace {

// Writes through the console and video calls, then reads the scripted screen's cells and cursors
// back. Two cursors are kept apart: the console cursor, which character output moves, and the
// hardware cursor, which the video service shapes. The fixture resets the screen records for each
// test, so a test that checks colour sets screen_attribute itself.
class ScreenTest : public PlatformTest {};

TEST_F(ScreenTest, CharacterMovesTheCursorAndWrapsWithoutScrolling) {
    struct Case {
        int row, column;
        uint8_t c;
        bool through_put_char;
        int to_row, to_column;
        bool drawn;
    };
    const Case cases[] = {
        {5, 79, 'x', false, 6, 0, true},      // last column wraps to the next row
        {24, 79, 'x', false, 0, 0, true},     // ... and past row 24 to the top
        {24, 10, 0x0A, false, 0, 10, false},  // line feed keeps the column
        {7, 33, 0x0D, false, 7, 0, false},    // carriage return keeps the row
        {4, 20, 0x0A, true, 5, 0, false},     // put_char adds the carriage return
        {3, 3, 0x07, true, 3, 4, true},       // control codes are glyphs, not sounds
        {3, 3, 0x1B, false, 3, 4, true},
    };
    screen_attribute = 0x1F;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << k.row << " column " << k.column << " code " << int(k.c));
        put_cursor(k.row, k.column);
        // A blank in attribute 07 goes down first, so a code that draws nothing leaves 20h and 07
        // there. It also wipes the glyph of the case before, as the last two share row 3, column
        // 3.
        write_cell(static_cast<uint16_t>(k.column), static_cast<uint16_t>(k.row), 0x0720);
        if (k.through_put_char)
            put_char(k.c);
        else
            emit_char(k.c);
        EXPECT_EQ(console_row(), k.to_row);
        EXPECT_EQ(console_column(), k.to_column);
        EXPECT_EQ(s.character(k.row, k.column), k.drawn ? k.c : ' ');
        EXPECT_EQ(s.attribute(k.row, k.column), k.drawn ? 0x1F : 0x07);
    }
    EXPECT_EQ(s.bell_count(), 0);
}

TEST_F(ScreenTest, TabWritesOneToEightSpaces) {
    struct Case {
        int column, tabs, to_column;
    };
    // Stops lie every eight columns: a tab writes seven spaces from 57 but one from 63. From 72
    // the eighth space fills column 79 and the cursor wraps to column 0.
    const Case cases[] = {{0, 1, 8}, {0, 7, 56}, {57, 1, 64}, {63, 1, 64}, {72, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "column " << k.column << " tabs " << k.tabs);
        for (int c = 0; c < 80; ++c) write_cell(static_cast<uint16_t>(c), 9, 'x' | 0x0700);
        put_cursor(9, k.column);
        for (int i = 0; i < k.tabs; ++i) put_char('\t');
        EXPECT_EQ(console_column(), k.to_column);
        // Column 0 after a wrap stands for the row's end, so 72 to 0 is measured as 80 - 72 = 8
        // spaces.
        int end = k.to_column == 0 ? 80 : k.to_column;
        std::string row = s.row(9);
        EXPECT_EQ(row.substr(k.column, end - k.column), std::string(end - k.column, ' '));
        EXPECT_EQ(row.find_first_not_of('x', end), std::string::npos);
    }
}

TEST_F(ScreenTest, BlankToEndOfLineKeepsTheCursor) {
    struct Case {
        int column;
        std::string row_after;
    };
    const Case cases[] = {{0, std::string(80, ' ')},
                          {79, std::string(79, 'x') + " "},
                          {40, std::string(40, 'x') + std::string(40, ' ')}};
    screen_attribute = 0x4E;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        // Row 12 is filled too, to show that blanking stops at column 79 and does not run on.
        for (int r = 11; r <= 12; ++r)
            for (int c = 0; c < 80; ++c)
                write_cell(static_cast<uint16_t>(c), static_cast<uint16_t>(r), 'x' | 0x0700);
        put_cursor(11, k.column);
        blank_to_eol();
        EXPECT_EQ(s.row(11), k.row_after);
        EXPECT_EQ(s.row(12), std::string(80, 'x'));
        // Column 79 is blanked in all three cases, so this one cell shows that blanks take
        // screen_attribute and not the old 07.
        EXPECT_EQ(s.attribute(11, 79), 0x4E);
        EXPECT_EQ(console_row(), 11);
        EXPECT_EQ(console_column(), k.column);
    }
}

TEST_F(ScreenTest, FormattedOutputGoesThroughTheCharacterRules) {
    screen_attribute = 0x1F;
    put_cursor(2, 0);
    screen_print("%s %04X|%5d|%.3s\n%c", "Sector", 0x2B, 42, "ABCDEF", 'z');
    // The text has 21 characters; the 22nd cell must still be blank. The newline also returns to
    // column 0, so z opens row 3.
    EXPECT_EQ(s.row(2).substr(0, 22), "Sector 002B|   42|ABC ");
    EXPECT_EQ(s.character(3, 0), 'z');
    EXPECT_EQ(console_row(), 3);
    EXPECT_EQ(console_column(), 1);
}

TEST_F(ScreenTest, OverlongFormattedTextIsCutAt255Characters) {
    std::string long_text(300, 'q');
    put_cursor(0, 0);
    screen_print("%s", long_text.c_str());
    EXPECT_EQ(std::strlen(format_buffer), 255u);
    EXPECT_EQ(console_row(), 3);  // 255 = 3 x 80 + 15
    EXPECT_EQ(console_column(), 15);
    // A 256th character would have landed here.
    EXPECT_EQ(s.character(3, 15), ' ');
}

TEST_F(ScreenTest, BiosClearBlanksTheScreenAndHomesTheHardwareCursor) {
    write_cell(5, 5, 'x' | 0x0700);
    set_hardware_cursor(12, 34);
    EXPECT_EQ(s.hardware_cursor().row, 12);
    EXPECT_EQ(s.hardware_cursor().column, 34);
    screen_attribute = 0x1F;
    // Neither cursor starts at home, so the checks can tell that the clear homes the hardware one
    // and leaves the console one alone.
    put_cursor(8, 9);
    bios_clear_screen();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(s.attribute(24, 79), 0x1F);
    EXPECT_EQ(s.hardware_cursor().row, 0);
    EXPECT_EQ(s.hardware_cursor().column, 0);
    EXPECT_EQ(console_row(), 8);
    EXPECT_EQ(console_column(), 9);
}

TEST_F(ScreenTest, CursorShapesThroughTheVideoService) {
    // Function 01h takes the start scan line in the third argument's high byte and the end line in
    // its low byte. Hiding comes first, so the next call must also bring the cursor back: 0 to 7
    // is a block, 6 to 7 an underline.
    video_bios(0x0100, 0, 0x0F0F, 0);
    EXPECT_FALSE(s.hardware_cursor().visible);
    video_bios(0x0100, 0, 0x0007, 0);
    EXPECT_TRUE(s.hardware_cursor().visible);
    EXPECT_TRUE(s.hardware_cursor().block);
    video_bios(0x0100, 0, 0x0607, 0);
    EXPECT_TRUE(s.hardware_cursor().visible);
    EXPECT_FALSE(s.hardware_cursor().block);
}

}  // namespace
