// Damaged FAT32 volumes (and a 32-bit total past the image): each one is
// refused as unrecognised or taken and edited, and every run ends at the
// drive prompt with the whole script used.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "volume_fixture.h"

namespace test {
namespace {

// Builds one healthy FAT32 image, then for each case copies it, damages the copy and runs a key
// script against it. Each case pairs a damage function, which writes to the image file, with a
// script that queues keys and checks; both use the layout measured on the healthy image. The test
// adds the common ending, so a case's script must leave the program where one more Escape shows
// the drive prompt.
const char refused[] = "Disc error - unrecognised format/no disc";

// The FAT32 volume every case starts from: 80,000 sectors, one-sector
// clusters, SUB\BIG.BIN of 137 clusters.
struct Layout {
    uint32_t reserved, sectors_per_fat;
    std::vector<uint32_t> big;  // BIG.BIN's chain
};

// The FAT copies follow the reserved sectors one after another, with four bytes per entry. With 32
// reserved sectors and 600 per FAT, cluster 5 in FAT 1 is at (32 + 600) * 512 + 20 = 323,604. The
// casts keep the arithmetic in 64 bits.
uint64_t fat_entry_offset(const Layout& l, int fat, uint32_t cluster) {
    return (l.reserved + uint64_t(fat) * l.sectors_per_fat) * 512 + 4ull * cluster;
}

struct Case {
    const char* name;
    std::function<void(const std::string& image, const Layout&)> damage;
    std::function<void(Scenario&, const Layout&)> script;
};

// Besides the message, a refused volume must leave no cluster map behind.
void expect_refused(Scenario& s, const Layout&) {
    s.key('A').checkpoint([](Scenario& s) {
        EXPECT_TRUE(screen_shows(s, refused)) << s.screen();
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
    });
    s.key(key_escape);  // declines describing the disc by hand
}

// The text is exactly 40 characters long, which is why the caller compares the first 40 columns of
// row 2. The name is padded to eight characters before the dot.
std::string cluster_field(uint32_t cluster) {
    char text[64];
    std::snprintf(text, sizeof text, "Cluster: %07X  Filename: BIG     .BIN", cluster);
    return text;
}

// The damage goes into boot sector fields: the 32-bit sector total at 0x20, ExtFlags at 0x28 and
// the root cluster at 0x2C.
const Case cases[] = {
    {"root cluster 0", [](const std::string& image, const Layout&) { write_le(image, 0x2C, 0, 4); },
     expect_refused},
    {"root cluster past the end",
     [](const std::string& image, const Layout&) { write_le(image, 0x2C, 0x0FFFFFF0, 4); },
     expect_refused},
    {"root cluster 0, described by hand",
     [](const std::string& image, const Layout&) { write_le(image, 0x2C, 0, 4); },
     [](Scenario& s, const Layout&) {
         // Nothing of the refused FAT32 volume carries over: the status line
         // is that of any hand-described disc.
         s.key('A').key('y');
         s.extended(scan::down).key(key_return);  // two sides
         s.extended(scan::down).key(key_return);  // 512 bytes
         // Row 2 must be empty, since a disc described by hand has no logical sector or cluster
         // fields.
         s.line("40").line("1").line("9").checkpoint([](Scenario& s) {
             EXPECT_EQ(disc.geometry.wide, 0);
             EXPECT_EQ(s.row(1).substr(0, 42), "Drive: A  Side: 0  Track: 000  Sector: 01 ");
             EXPECT_EQ(s.row(2).find_first_not_of(' '), std::string::npos) << s.row(2);
         });
     }},
    {"ExtFlags naming a FAT that is not there",
     [](const std::string& image, const Layout&) { write_le(image, 0x28, 0x0083, 2); },
     expect_refused},
    {"ExtFlags naming the second FAT",
     [](const std::string& image, const Layout& l) {
         // Bit 7 of ExtFlags says that a single FAT is active and the low four bits number it,
         // from 0. So 0x0081 selects the second FAT, and 0x0083 in the case above a fourth one.
         write_le(image, 0x28, 0x0081, 2);
         // Only the second FAT sends BIG.BIN from its first cluster to its last.
         write_le(image, fat_entry_offset(l, 1, l.big.front()), l.big.back(), 4);
     },
     [](Scenario& s, const Layout& l) {
         // One step must land on the chain's last cluster; following the first FAT would show its
         // second cluster instead.
         s.key('A').key(key_ctrl_f).line("SUB\\BIG.BIN").key('>').checkpoint([&l](Scenario& s) {
             EXPECT_EQ(s.row(2).substr(0, 40), cluster_field(l.big.back()));
         });
     }},
    {"a chain that loops",
     [](const std::string& image, const Layout& l) {
         // Both copies get the loop, so it is met whichever FAT is read.
         for (int fat = 0; fat < 2; ++fat)
             write_le(image, fat_entry_offset(l, fat, l.big.back()), l.big.front(), 4);
     },
     [](Scenario& s, const Layout& l) {
         s.key('A').key(key_ctrl_f).line("SUB\\BIG.BIN");
         // 137 + 5 = 142 steps go past the old end of the chain and around the loop, then as many
         // go back.
         for (size_t k = 0; k < l.big.size() + 5; ++k) s.key('>');
         for (size_t k = 0; k < l.big.size() + 5; ++k) s.key('<');
         s.checkpoint([](Scenario& s) {
             EXPECT_NE(s.row(2).find("Filename: BIG     .BIN"), std::string::npos) << s.row(2);
         });
     }},
    {"32-bit total past the image",
     [](const std::string& image, const Layout&) {
         write_le(image, 0x20, read_le(image, 0x20) * 2, 4);
     },
     [](Scenario& s, const Layout&) {
         // Sector 150,000 is within the doubled total of 160,000 but beyond the image's 80,000, so
         // the failure comes from the read.
         s.key('A').extended(scan::alt_l).line("#150000").checkpoint([](Scenario& s) {
             EXPECT_EQ(s.text(21, 0, 34), "Disc read error - Sector not found");
         });
         // Return dismisses the error, and the file jump shows that the volume can still be used.
         s.key(key_return).key(key_ctrl_f).line("SUB\\BIG.BIN").checkpoint([](Scenario& s) {
             EXPECT_NE(s.row(2).find("Filename: BIG     .BIN"), std::string::npos) << s.row(2);
         });
     }},
};

TEST(DamagedFat32, EndsCleanlyWithTheMessageOrTheDiscEdited) {
    VolumeFolder folder;
    const std::string base = folder.file("base.img");
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 1 base.img 40000 >/dev/null && " +
                         fill_script(base, "damaged", 0, 1000))
                  .status,
              0);
    Layout layout{read_le(base, 0x0E, 2), read_le(base, 0x24),
                  fat_chain(folder, base, "::SUB/BIG.BIN")};
    // The second FAT case needs a chain whose last cluster is not simply its second.
    ASSERT_EQ(layout.big.size(), 137u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = folder.file("case.img");
        // A fresh copy keeps one case's damage out of the next.
        ASSERT_EQ(folder.shell("cp --sparse=always base.img case.img").status, 0);
        c.damage(image, layout);
        Scenario s;
        s.map_image_file(0, image);
        c.script(s, layout);
        s.key(key_escape).checkpoint([](Scenario& s) {
            EXPECT_TRUE(screen_shows(s, "Drive name or RETURN to end:")) << s.screen();
        });
        s.key(key_return);
        EXPECT_EQ(s.run({}), 0);
        // Unused keys would mean that the program ended before the script did.
        EXPECT_EQ(s.script_left(), 0u);
    }
}

}  // namespace
}  // namespace test
