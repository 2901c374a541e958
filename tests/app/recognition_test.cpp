// Disc recognition from the boot sector: geometries taken and discs refused.
#include <gtest/gtest.h>

#include "app/program.h"
#include "editor/editor_scenario.h"
#include "platform/memory.h"
#include "state/disc_state.h"

namespace test {
namespace {

// The last two fields are highest numbers counted from 0, not counts: the 360 KB disc with 2 heads
// and 40 tracks is {512, 9, 1, 39}.
struct Geometry {
    uint16_t bytes_per_sector, sectors_per_track, max_side, max_track;
};

TEST(Recognition, TakesTheGeometryFromTheBootSector) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        Geometry expected;
    };
    // The arguments of dos_disc follow the order of the boot sector facts under test: sector size,
    // sectors per track, heads, total sectors. The highest track is the total divided by the
    // sectors of a cylinder, rounded up, minus one: 100 / 18 gives 6 cylinders, so 5; 800 / 10
    // gives 79; 2002 / 26 gives 76. A total of 0 gives 0 - 1, which is 65535 in 16 bits.
    const Case cases[] = {
        {"360 KB", floppy_360(), {512, 9, 1, 39}},
        {"1.44 MB", DiscBuilder::floppy_1440().build(), {512, 18, 1, 79}},
        // 100 sectors over 2 heads of 9: the partial last cylinder counts.
        {"partial track", dos_disc(512, 9, 2, 100), {512, 9, 1, 5}},
        {"1024-byte sectors", dos_disc(1024, 5, 2, 800), {1024, 5, 1, 79}},
        {"128-byte sectors", dos_disc(128, 26, 1, 2002), {128, 26, 0, 76}},
        // A 16-bit total of 0 (size kept elsewhere): the track count wraps.
        {"total 0", DiscBuilder::floppy_360().boot_word(0x13, 0).build(), {512, 9, 1, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_memory_drive(0, c.image);
        // The checkpoint is queued here and runs inside s.run below. Capturing c by reference
        // works because cases outlives that call.
        s.key('A').checkpoint([&c](Scenario& s) {
            EXPECT_EQ(disc.status.dos_format, 1);
            EXPECT_EQ(disc.geometry.bytes_per_sector, c.expected.bytes_per_sector);
            // The first sector is 1 in all these cases, so Geometry has no field for it.
            EXPECT_EQ(disc.geometry.first_sector, 1);
            EXPECT_EQ(disc.geometry.sectors_per_track, c.expected.sectors_per_track);
            EXPECT_EQ(disc.geometry.max_side, c.expected.max_side);
            EXPECT_EQ(disc.geometry.max_track, c.expected.max_track);
            EXPECT_EQ(disc.position.side, 0);
            EXPECT_EQ(disc.position.track, 0);
            EXPECT_EQ(disc.position.sector, 1);
            EXPECT_TRUE(boot_sector_read);
            EXPECT_EQ(s.text(1, 0, 41), "Drive: A  Side: 0  Track: 000  Sector: 01");
        });
        // Esc leaves the editor for the drive prompt, and Return there ends the program with
        // status 0.
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

TEST(Recognition, RefusesDiscsItCannotAddress) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        // The two flags are independent: the first makes the drive fail on the boot sector, the
        // second tells how far recognition gets. A disc with a valid sector size but no heads has
        // its size printed before it is refused.
        bool unreadable;
        bool sector_size_shown;
    };
    // 3072 is a multiple of 512 but not a power of two; 8192 is a power of two and is refused all
    // the same.
    const Case cases[] = {
        {"sector size 0", DiscBuilder::floppy_360().boot_word(0x0B, 0).build(), false, false},
        {"sector size 3072", DiscBuilder::floppy_360().boot_word(0x0B, 3072).build(), false, false},
        {"sector size 8192", DiscBuilder::floppy_360().boot_word(0x0B, 8192).build(), false, false},
        {"no heads", DiscBuilder::floppy_360().boot_word(0x1A, 0).build(), false, true},
        {"no sectors per track", DiscBuilder::floppy_360().boot_word(0x18, 0).build(), false, true},
        {"unreadable boot sector", floppy_360(), true, false},
        {"empty image", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        MemoryDrive& drive = s.map_memory_drive(0, c.image);
        // Covers the first 512 bytes, so the image itself is sound and the refusal comes from the
        // failed read alone.
        if (c.unreadable) drive.fail_reads(0, 512, 0x10);
        s.key('a').checkpoint([&c](Scenario& s) {
            const std::string screen = s.screen();
            EXPECT_NE(screen.find("Drive name or RETURN to end: A\n"), std::string::npos) << screen;
            // Compares two truth values, so the size line must be absent where the flag is false
            // as well as present where it is true.
            EXPECT_EQ(screen.find("Sector size: 512 bytes") != std::string::npos,
                      c.sector_size_shown)
                << screen;
            EXPECT_NE(screen.find("\nDisc error - unrecognised format/no disc\n"),
                      std::string::npos)
                << screen;
            // A refusal shows its message without sounding the bell.
            EXPECT_EQ(s.bell_count(), 0);
        });
        // Esc declines a hand-described format if one is offered; the drive
        // prompt ignores it.
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

// Here the boot sector is accepted and the failure comes later, while the directories are
// collected. The disc must still end up refused, with the cause shown before the general message.
TEST(Recognition, CollectionFailuresRefuseTheDisc) {
    struct Case {
        const char* name;
        bool fat_unreadable;
        const char* message;
    };
    const Case cases[] = {
        {"FAT unreadable", true, "Disc read error - Data read ECC error"},
        {"out of memory", false, "Out of memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        MemoryDrive& drive = s.map_memory_drive(0, floppy_360());
        // Starts at byte 512, just past the boot sector, so the geometry is still read and the FAT
        // is the first thing to fail.
        if (c.fat_unreadable) drive.fail_reads(512, 512, 0x10);
        s.key('A').checkpoint([&c](Scenario& s) {
            const std::string screen = s.screen();
            EXPECT_NE(screen.find("Sector size: 512 bytes\nCollecting directory information"),
                      std::string::npos)
                << screen;
            EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
        });
        // The read error waits for a key before the refusal appears; running out of memory does
        // not, so no key is queued for it.
        if (c.fat_unreadable) {
            s.key(' ');
        }
        s.checkpoint([](Scenario& s) {
            EXPECT_NE(s.screen().find("Disc error - unrecognised format/no disc"),
                      std::string::npos);
        });
        s.key(key_escape).key(key_return);
        // Set last, once the drive and the script are built, so that their own allocations come
        // before the limit.
        if (!c.fat_unreadable) fail_allocations_after(0);
        EXPECT_EQ(s.run({}), 0);
        // The limit is set outside the Scenario, so it has to be lifted here or it would carry
        // over into the next case.
        fail_allocations_after(-1);
    }
}

// A disc whose boot sector was read but refused can be described by hand and
// is then edited by side, track and sector; the description holds for the
// next drive too.
TEST(Recognition, RefusedDiscCanBeDescribedByHand) {
    Scenario s;
    // Just the sector size is spoilt. The rest is a normal 360 KB disc, so the answers below match
    // its real layout.
    s.map_memory_drive(0, DiscBuilder::floppy_360().boot_word(0x0B, 0).build());
    s.key('A').key('y');
    // The bar starts on the first option, one side, and then on 256 bytes, so a single step down
    // is needed in both lists.
    s.extended(scan::down).key(key_return);  // two sides
    s.extended(scan::down).key(key_return);  // 512 bytes
    // The first answer is a number of tracks, stored as the highest track: 40 becomes 39.
    s.line("40").line("1").line("9");
    s.checkpoint([](Scenario& s) {
        EXPECT_EQ(disc.status.raw_format, 1);
        EXPECT_EQ(disc.status.dos_format, 0);
        EXPECT_EQ(disc.geometry.max_side, 1);
        EXPECT_EQ(disc.geometry.max_track, 39);
        EXPECT_EQ(trimmed(s.row(1)), "Drive: A  Side: 0  Track: 000  Sector: 01");
        EXPECT_EQ(s.text(3, 0, 4), "0000");
    });
    // No 'y' and no answers follow this second 'A', so the editor can open only if the description
    // was kept.
    s.key(key_escape).key('A').checkpoint([](Scenario& s) {
        EXPECT_EQ(disc.status.raw_format, 1);
        EXPECT_EQ(trimmed(s.row(1)), "Drive: A  Side: 0  Track: 000  Sector: 01");
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
