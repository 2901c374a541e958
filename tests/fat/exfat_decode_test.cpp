// Row 20 on exFAT: each kind of directory entry, deleted ones, the set
// checksum and whether it holds, and 32-bit FAT entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat/entry_decode.h"
#include "state/exfat_entry.h"
#include "support/disc_builder.h"
#include "support/exfat_builder.h"
#include "support/scenario.h"

namespace {

// A root sector as the Linux driver left it: label, bitmap, up-case table,
// a live set, a deleted set, a vendor entry and the end.
std::vector<uint8_t> root_sector() {
    std::vector<uint8_t> s = test::from_hex(
        "8307540045005300540056004f004c0000000000000000000000000000000000"
        "8100000000000000000000000000000000000000020000"
        "00c007000000000000"
        "820000000dd319e600000000000000000000000003000000cc16000000000000"
        "8502664c20000000d00c9a5dd00c9a5dd00c9a5d000080808000000000000000"
        "c0010008eeba0000504600000000000000000000300000005046000000000000"
        "c10066007200610067002e00620069006e000000000000000000000000000000"
        "0502a60120000000d00c9a5dd00c9a5dd00c9a5d000080808000000000000000"
        "4001000b2f8a0000204e0000000000000000000033000000204e000000000000"
        "4100640065006c0065007400650064002e006400610074000000000000000000");
    s.resize(512, 0);
    s[10 * 32] = 0xE0;  // a vendor extension
    return s;
}

TEST(ExfatDecode, EveryKindOfDirectoryEntry) {
    std::vector<uint8_t> sector = root_sector();
    struct Case {
        uint16_t index;
        const char* text;
    };
    const Case cases[] = {
        {0, "Volume label \"TESTVOL\""},
        {1, "Allocation bitmap  cluster 0000002  1984 bytes"},
        {2, "Up-case table (checksum E619D30D)  cluster 0000003  5836 bytes"},
        {3, "File set of 2 secondaries  A  checksum 4C66 holds"},
        {4, "Stream  cluster 0000030  valid 18000 of 18000 bytes  name 8 hash BAEE"},
        {5, "Name part 1 \"frag.bin\""},
        {6, "Deleted file set of 2 secondaries  A  checksum 01A6 holds"},
        {7, "Deleted stream  cluster 0000033  valid 20000 of 20000 bytes  name 11 hash 8A2F"},
        {8, "Deleted name part 1 \"deleted.dat\""},
        {10, "Entry of type E0 (vendor), skipped"},
        {11, "End of the directory"},
    };
    for (const Case& c : cases) {
        char text[80];
        describe_exfat_entry(sector.data(), 16, c.index, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.index;
    }
    // A changed name: the set no longer holds; cut by the sector's end, it
    // cannot be checked.
    sector[5 * 32 + 2] = 'F';
    char text[80];
    describe_exfat_entry(sector.data(), 16, 3, text, sizeof text);
    EXPECT_EQ(std::string(text), "File set of 2 secondaries  A  checksum 4C66 does not hold");
    describe_exfat_entry(sector.data(), 5, 3, text, sizeof text);
    EXPECT_EQ(std::string(text),
              "File set of 2 secondaries  A  checksum 4C66 runs past this sector");
}

TEST(ExfatDecode, FatEntriesOfAllTheirBits) {
    struct Case {
        uint32_t cluster, value;
        const char* text;
    };
    const Case cases[] = {
        {0x30, 0x31, "FAT entry of cluster 0000030: 00000031 next cluster"},
        {0x31, 0xFFFFFFFF, "FAT entry of cluster 0000031: FFFFFFFF end of chain"},
        {0x32, 0xFFFFFFF7, "FAT entry of cluster 0000032: FFFFFFF7 bad cluster"},
        {0x33, 0x0FFFFFFF,
         "FAT entry of cluster 0000033: 0FFFFFFF next cluster past the end of the disc"},
        {0x34, 0, "FAT entry of cluster 0000034: 00000000 free"},
        {0, 0xFFFFFFF8, "FAT entry of cluster 0000000: FFFFFFF8 reserved"},
    };
    for (const Case& c : cases) {
        char text[80];
        describe_exfat_fat_entry(c.cluster, c.value, 0x4000, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

// In the editor, a set that runs on past its sector's end is checked with
// the directory's next sector: six sets of three entries in a directory of
// two one-sector clusters put the last one in entries 15 to 17.
TEST(ExfatRowTwenty, SetAcrossTwoSectorsIsChecked) {
    test::ExfatBuilder volume;
    volume.directory("Docs", {50, 51});
    for (char name = 'a'; name <= 'f'; ++name)
        volume.file(std::string("Docs/") + name + ".txt", test::text("x"), {uint32_t(60 + name)});
    test::Scenario s;
    s.map_memory_drive(0, volume.build(), true);
    s.key('A').key(0x06).line("Docs").extended(0x47);     // the second half of the sector
    for (int row = 0; row < 14; ++row) s.extended(0x50);  // entry 15: f.txt's file entry
    s.checkpoint([](test::Scenario& t) {
        EXPECT_EQ(t.row(20).rfind("File set of 2 secondaries", 0), 0u) << t.row(20);
        EXPECT_NE(t.row(20).find(" holds"), std::string::npos) << t.row(20);
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
