// The sector view: dump rows of every sector size, the SECTION line, the
// status line, colours, and the two cells an edit repaints.
#include "view/sector_view.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "editor/editor_scenario.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"

namespace test {
namespace {

// Checks the sector view through the simulated screen. Most tests map an in-memory disc, queue
// keys and checkpoints, and then call run, which plays the script and runs each checkpoint when
// its turn comes; the status line test instead calls the drawing code directly through run_code.
// Expectations combine screen cells with shared state such as sector_buffer, disc and
// screen_attribute, so every case builds its own Scenario. The two small formatters near the end
// restate the display rules for the edit test.
bool row_blank(const Scenario& s, int r) {
    return trimmed(s.row(r)).empty();
}

// A view holds at most 256 bytes, 16 rows from row 3. A 128-byte sector fills 128 / 16 = 8 rows
// and ends on row 10; for a 1,024-byte sector three Home presses reach section 4, whose first
// offset is 3 * 256 = 0x0300.
TEST(SectorView, ShowsTheSectionOnViewForEverySectorSize) {
    struct Case {
        std::vector<uint8_t> image;
        int home_presses;
        const char *first_offset, *last_offset;
        int last_row;
        const char* section_line;
    };
    const Case cases[] = {
        {dos_disc(128, 26, 1, 2002), 0, "0000", "0070", 10, ""},
        {dos_disc(256, 16, 2, 1280), 0, "0000", "00F0", 18, ""},
        {floppy_360(), 1, "0100", "01F0", 18, "SECTION 2 OF 2"},
        {dos_disc(1024, 5, 2, 800), 3, "0300", "03F0", 18, "SECTION 4 OF 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_offset + std::string(" ") + c.last_offset);
        Scenario s;
        s.map_memory_drive(0, c.image);
        s.key('A');
        for (int i = 0; i < c.home_presses; ++i) s.extended(scan::home);
        s.checkpoint([&c](Scenario& s) {
            EXPECT_EQ(s.text(3, 0, 4), c.first_offset);
            EXPECT_EQ(s.text(c.last_row, 0, 4), c.last_offset);
            // Rows below a short sector must be blank.
            for (int r = c.last_row + 1; r <= 18; ++r) EXPECT_TRUE(row_blank(s, r)) << r;
            // Sectors that fit in one section have an empty section_line, which requires row 19 to
            // be blank; the colour is then not checked.
            EXPECT_EQ(trimmed(s.row(19)), c.section_line);
            if (*c.section_line) {
                EXPECT_EQ(s.attribute(19, 0), 0x1B);
            }
            EXPECT_EQ(screen_attribute, 0x1F);
            // Row 3, column 6 is the first hexadecimal digit of the section's first byte.
            EXPECT_EQ(s.hardware_cursor().row, 3);
            EXPECT_EQ(s.hardware_cursor().column, 6);
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

// Offset 0x1E0 lies 0xE0 bytes into the second section, so after one Home it appears on row 3 +
// 0xE0 / 16 = 17. Bytes lose their top bit before display: 0xC1 shows as A, while 0x9F becomes the
// control code 0x1F and shows as a dot.
TEST(SectorView, DumpLineShowsOffsetHexAndSevenBitCharactersInTheirColours) {
    DiscBuilder builder = DiscBuilder::floppy_360();
    const uint8_t bytes[] = {0x00, 0x41, 0x7F, 0xC1, 0xFF, 0x20, 0x9F, 0x7E};
    for (int i = 0; i < 8; ++i) builder.boot_byte(0x1E0 + i, bytes[i]);
    Scenario s;
    s.map_memory_drive(0, builder.build());
    s.key('A').extended(scan::home).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(17, 0, 30), "01E0  00 41 7F C1 FF 20 9F 7E ");
        EXPECT_EQ(s.text(17, 53, 10), "  .A.A. .~");
        const int attributes[][2] = {{0, 0x1E},  {4, 0x1E},  {5, 0x1F},  {6, 0x1F},
                                     {52, 0x1F}, {54, 0x1F}, {55, 0x17}, {70, 0x17}};
        for (const auto& a : attributes) EXPECT_EQ(s.attribute(17, a[0]), a[1]) << a[0];
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// Side is shown in decimal, track and sector in hexadecimal. Track is padded to three digits but
// not cut to them, so 0x1000 takes four and pushes Sector one column right.
TEST(SectorView, StatusLineFieldsAndWhereItLeavesTheConsole) {
    struct Case {
        uint16_t drive, side, track, sector, mouse;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1, "Drive: A  Side: 0  Track: 000  Sector: 01"},
        {2, 1, 0x4F, 0x12, 0, "Drive: C  Side: 1  Track: 04F  Sector: 12"},
        {15, 12, 0xFFF, 0xFF, 0, "Drive: P  Side: 12  Track: FFF  Sector: FF"},
        {1, 0, 0x1000, 3, 0, "Drive: B  Side: 0  Track: 1000  Sector: 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Scenario s;
        s.run_code([&c] {
            disc.position.drive = c.drive;
            disc.position.side = c.side;
            disc.position.track = c.track;
            disc.position.sector = c.sector;
            mouse_present = c.mouse;
            draw_status_line();
            EXPECT_EQ(console_row(), 3);
            EXPECT_EQ(console_column(), 0);
            EXPECT_EQ(screen_attribute, 0x1F);
        });
        EXPECT_EQ(trimmed(s.row(1)), c.expected);
        EXPECT_EQ(s.text(0, 65, 4), c.mouse ? "Help" : "    ");
    }
}

// Three bytes hold two digits and the terminator; a uint8_t cannot need more.
std::string hex_pair(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Masking comes first, so 0xBC is shown as 0x3C, the < sign, and 0xFF as a dot because it masks to
// 0x7F.
char shown_as(uint8_t value) {
    const char c = static_cast<char>(value & 0x7F);
    return c < 0x20 || c == 0x7F ? '.' : c;
}

// Each edit repaints the byte's hexadecimal and ASCII cells.
TEST(SectorView, EditsInBothPanes) {
    // Edits that must change nothing, or just one digit, are compared with the bytes of this
    // image.
    const std::vector<uint8_t> image = floppy_360();
    struct Step {
        uint8_t scan;  // an extended key when not 0
        uint8_t key;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int offset;
        uint8_t value;
        int cursor_row, cursor_column;
    };
    // In the hexadecimal pane a digit replaces four bits and moves the cursor one digit; after the
    // second it skips the gap, from column 7 to 9. In the ASCII pane a key stores its code, and an
    // unbound extended key its scan code with the top bit set: 0x3C gives 0xBC. Left from the
    // first byte lands on the low digit of byte 255, and typing there wraps the cursor to the
    // start.
    const Case cases[] = {
        {"two digits", {{0, 'a'}, {0, '5'}}, 0, 0xA5, 3, 9},
        {"high digit", {{0, '7'}}, 0, static_cast<uint8_t>((image[0] & 0x0F) | 0x70), 3, 7},
        {"not a digit", {{0, 'G'}}, 0, image[0], 3, 6},
        {"unbound extended key in hex", {{0x3C, 0}}, 0, image[0], 3, 6},
        {"ascii letter", {{0, key_tab}, {0, 'G'}}, 0, 0x47, 3, 56},
        {"ascii return", {{0, key_tab}, {0, key_return}}, 0, 0x0D, 3, 56},
        {"ascii backspace", {{0, key_tab}, {0, 0x08}}, 0, 0x08, 3, 56},
        {"ascii unbound F2", {{0, key_tab}, {0x3C, 0}}, 0, 0xBC, 3, 56},
        {"ascii command key", {{0, key_tab}, {0, '>'}}, 0, image[0], 3, 55},
        {"last byte wraps",
         {{scan::left, 0}, {0, 'f'}},
         255,
         static_cast<uint8_t>(image[255] | 0x0F),
         3,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_memory_drive(0, image);
        s.key('A');
        // A nonzero scan code takes precedence over the key field.
        for (const Step& step : c.steps) step.scan ? s.extended(step.scan) : s.key(step.key);
        s.checkpoint([&c](Scenario& s) {
            EXPECT_EQ(sector_buffer[c.offset], c.value);
            // Each byte takes three columns in the hexadecimal pane and one in the ASCII pane.
            // Offset 255 gives row 3 + 15 = 18 and columns 6 + 45 = 51 and 55 + 15 = 70.
            const int row = 3 + c.offset / 16;
            const int hex_column = 6 + 3 * (c.offset % 16), ascii_column = 55 + c.offset % 16;
            EXPECT_EQ(s.text(row, hex_column, 2), hex_pair(c.value));
            EXPECT_EQ(s.character(row, ascii_column), shown_as(c.value));
            EXPECT_EQ(s.attribute(row, hex_column), 0x1F);
            EXPECT_EQ(s.attribute(row, ascii_column), 0x17);
            EXPECT_EQ(s.hardware_cursor().row, c.cursor_row);
            EXPECT_EQ(s.hardware_cursor().column, c.cursor_column);
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

}  // namespace
}  // namespace test
