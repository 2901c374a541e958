// Disc recognition from the boot sector: geometries taken and discs refused.
#include <gtest/gtest.h>

#include "app/disc_state.h"
#include "app/program.h"
#include "editor/editor_scenario.h"

namespace test {
namespace {

struct Geometry {
    uint16_t bytes_per_sector, sectors_per_track, max_side, max_track;
};

TEST(Recognition, TakesTheGeometryFromTheBootSector) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        Geometry expected;
    };
    const Case cases[] = {
        {"360 KB", floppy_360(), {512, 9, 1, 39}},
        {"1.44 MB", DiscBuilder::floppy_1440().build(), {512, 18, 1, 79}},
        // 100 sectors over 2 heads of 9: the partial last track is cut off.
        {"partial track", dos_disc(512, 9, 2, 100), {512, 9, 1, 4}},
        {"1024-byte sectors", dos_disc(1024, 5, 2, 800), {1024, 5, 1, 79}},
        {"128-byte sectors", dos_disc(128, 26, 1, 2002), {128, 26, 0, 76}},
        // A 16-bit total of 0 (size kept elsewhere): the track count wraps.
        {"total 0", DiscBuilder::floppy_360().boot_word(0x13, 0).build(), {512, 9, 1, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_memory_drive(0, c.image);
        s.key('A').checkpoint([&c](Scenario& s) {
            EXPECT_EQ(disc.dos_format, 1);
            EXPECT_EQ(disc.bytes_per_sector, c.expected.bytes_per_sector);
            EXPECT_EQ(disc.first_sector, 1);
            EXPECT_EQ(disc.sectors_per_track, c.expected.sectors_per_track);
            EXPECT_EQ(disc.max_side, c.expected.max_side);
            EXPECT_EQ(disc.max_track, c.expected.max_track);
            EXPECT_EQ(disc.side, 0);
            EXPECT_EQ(disc.track, 0);
            EXPECT_EQ(disc.sector, 1);
            EXPECT_TRUE(boot_sector_read);
            EXPECT_EQ(s.text(1, 0, 41), "Drive: A  Side: 0  Track: 000  Sector: 01");
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

TEST(Recognition, RefusesDiscsItCannotAddress) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool unreadable;
        bool sector_size_shown;
    };
    const Case cases[] = {
        {"sector size 0", DiscBuilder::floppy_360().boot_word(0x0B, 0).build(), false, false},
        {"sector size 2048", DiscBuilder::floppy_360().boot_word(0x0B, 2048).build(), false, false},
        {"no heads", DiscBuilder::floppy_360().boot_word(0x1A, 0).build(), false, true},
        {"no sectors per track", DiscBuilder::floppy_360().boot_word(0x18, 0).build(), false, true},
        {"unreadable boot sector", floppy_360(), true, false},
        {"empty image", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        MemoryDrive& drive = s.map_memory_drive(0, c.image);
        if (c.unreadable) drive.fail_reads(0, 512, 0x10);
        s.key('a').checkpoint([&c](Scenario& s) {
            const std::string screen = s.screen();
            EXPECT_NE(screen.find("Drive name or RETURN to end: A\n"), std::string::npos) << screen;
            EXPECT_EQ(screen.find("Sector size: 512 bytes") != std::string::npos,
                      c.sector_size_shown)
                << screen;
            EXPECT_NE(screen.find("\nDisc error - unrecognised format/no disc\n"),
                      std::string::npos)
                << screen;
            EXPECT_EQ(s.bell_count(), 0);
        });
        // Esc declines a hand-described format if one is offered; the drive
        // prompt ignores it.
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

}  // namespace
}  // namespace test
