// One dump row: offset, hexadecimal bytes and their characters, each in its
// colour, at the ConsoleCursor.
#include <cstring>
#include <string>

#include "platform/platform_fixture.h"
#include "state/disc_state.h"
#include "view/sector_view.h"

namespace {

// Calls print_dump_line directly and reads the row back from the screen. The view section,
// sector_buffer and cursor are set first, because the call itself receives just an offset within
// the section.
class DumpLineTest : public PlatformTest {};

TEST_F(DumpLineTest, DumpLineShowsOffsetHexAndCharacters) {
    disc.position.view_section = 1;
    const uint8_t bytes[16] = {0x00, 0x41, 0x7F, 0xC1, 0xFF, 0x20, 0x7E, 0x80,
                               0x9F, 0xA0, 0x0D, 0x0A, 0x09, 0x61, 0x30, 0xE1};
    // Section 1 starts at byte 256, so argument 32 addresses 256 + 32 = 0x120.
    std::memcpy(sector_buffer + 0x120, bytes, sizeof bytes);
    put_cursor(6, 0);
    print_dump_line(32);
    EXPECT_EQ(s.row(6).substr(0, 71),
              "0120  00 41 7F C1 FF 20 7E 80 9F A0 0D 0A 09 61 30 E1  .A.A. ~.. ...a0a");
    // Columns 4 and 5, then 54 and 55, sit on either side of a colour change.
    const struct {
        int column;
        uint8_t attribute;
    } colours[] = {{0, 0x1E}, {3, 0x1E},  {4, 0x1E},  {5, 0x1F},
                   {7, 0x1F}, {54, 0x1F}, {55, 0x17}, {70, 0x17}};
    for (const auto& k : colours) EXPECT_EQ(s.attribute(6, k.column), k.attribute) << k.column;
    EXPECT_EQ(console_row(), 7);
    EXPECT_EQ(console_column(), 0);
    EXPECT_EQ(screen_attribute, 0x17);
}

}  // namespace
