// The volume's own sector count bounds every position, and its cluster
// count sets the FAT entry width: volumes from mkfs.fat whose size is not
// whole cylinders (on discs of at most 65,535 sectors, whose screens keep
// their 16-bit layout).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/sector_access.h"
#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "volume_fixture.h"

namespace test {
namespace {

TEST(VolumeBounds, ThePartialLastCylinderIsShownSearchedAndStepped) {
    VolumeFolder folder;
    // 65,504 sectors of 4 heads by 32: 511.75 cylinders.
    CommandRun made = folder.shell(
        "mkfs.fat -C disc.img 32752 >/dev/null && printf 'tail-of-the-volume' | "
        "dd of=disc.img bs=512 seek=65450 conv=notrunc status=none");
    ASSERT_EQ(made.status, 0) << made.output;
    Scenario s;
    s.map_image_file(0, folder.file("disc.img"));
    s.key('A').checkpoint([](Scenario&) {
        EXPECT_EQ(disc.geometry.wide, 0);
        EXPECT_EQ(disc.geometry.max_track, 511u);  // the 512th cylinder holds the last 96 sectors
        EXPECT_EQ(disc.fat.kind, VolumeKind::fat16);
    });
    s.extended(scan::alt_f).line("tail-of-the-volume").line("").checkpoint([](Scenario&) {
        EXPECT_EQ(logical_sector_of_position(), 65450u);
    });
    s.extended(scan::alt_l).line("#65504").checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(22, 0, 15), "No such sector!");
    });
    s.line("#65503").checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(1, 0, 63),
                  "Drive: A  Side: 2  Track: 1FF  Sector: 20  Logical sector: FFDF");
    });
    // Side 3 of the last track lies past the volume: the side cycle skips it.
    s.extended(scan::end).checkpoint([](Scenario&) { EXPECT_EQ(disc.position.side, 0); });
    s.extended(scan::alt_l).line("#65503").extended(scan::page_down).checkpoint([](Scenario&) {
        EXPECT_EQ(logical_sector_of_position(), 0u);
    });
    s.extended(scan::page_up).checkpoint([](Scenario&) {
        EXPECT_EQ(logical_sector_of_position(), 65503u);
    });
    // From side 3, sector 20 of track 1FE the prompt refuses track 1FF.
    s.extended(scan::alt_l)
        .line("#65407")
        .extended(scan::alt_t)
        .line("1FF")
        .checkpoint([](Scenario& s) { EXPECT_EQ(s.text(22, 0, 14), "No such track!"); });
    s.line("").checkpoint([](Scenario&) { EXPECT_EQ(logical_sector_of_position(), 65407u); });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(VolumeBounds, ASearchOfA65536SectorVolumeReadsEachSectorOnce) {
    VolumeFolder folder;
    // 65,536 sectors: the 16-bit total is 0 and the count is in the 32-bit field.
    ASSERT_EQ(folder.shell("mkfs.fat -C disc.img 32768 >/dev/null").status, 0);
    std::ifstream in(folder.file("disc.img"), std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 65536u * 512);
    Scenario s;
    MemoryDrive& drive = s.map_memory_drive(0, image);
    uint64_t read_before = 0;
    s.key('A').checkpoint([&drive, &read_before](Scenario&) {
        EXPECT_EQ(disc.geometry.logical_sectors, 65536u);
        read_before = drive.bytes_read();
    });
    s.extended(scan::alt_f).line("ABSENT-FROM-THE-DISC").line("").checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(22, 0, 29), "This string cannot be found -");
    });
    s.key(' ').checkpoint([&drive, &read_before](Scenario&) {
        // Sectors 1 to 65,535 after the one on show, and then the one on show again.
        EXPECT_EQ(drive.bytes_read() - read_before, (65535u + 1) * 512);
        EXPECT_EQ(logical_sector_of_position(), 0u);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(VolumeBounds, TheClusterCountSetsTheEntryWidth) {
    VolumeFolder folder;
    // 4,128 sectors (64.5 cylinders of 2 by 32) and 4,094 clusters: FAT16,
    // though the whole cylinders alone would leave fewer than 4,085.
    CommandRun made = folder.shell(
        "mkfs.fat -C -F 16 -s 1 -r 16 -g 2/32 disc.img 2078 >/dev/null && "
        "head -c 10000 /dev/urandom > F.BIN && mcopy -i disc.img F.BIN ::");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string image = folder.file("disc.img");
    const std::vector<uint32_t> chain = fat_chain(folder, image, "::F.BIN");
    ASSERT_EQ(chain.size(), 20u);
    Scenario s;
    s.map_image_file(0, image);
    s.key('A').checkpoint([](Scenario&) { EXPECT_EQ(disc.fat.cluster_limit, 4094u + 2); });
    s.key(key_ctrl_f).line("F.BIN");
    for (size_t k = 0; k < chain.size(); ++k) {
        if (k > 0) s.key('>');
        s.checkpoint([&chain, k](Scenario& s) {
            char field[64];
            std::snprintf(field, sizeof field, "Cluster: %04X  Filename: F       .BIN", chain[k]);
            EXPECT_NE(status_text(s).find(field), std::string::npos) << k << status_text(s);
        });
    }
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
