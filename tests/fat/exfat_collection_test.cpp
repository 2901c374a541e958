// The exFAT collection: who owns every cluster, how Ctrl-F finds a file,
// and which boot region a volume opens from.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "fat/exfat_fixture.h"
#include "fat/file_navigation.h"
#include "state/exfat_entry.h"
#include "state/logical_sector.h"
#include "support/host_command.h"
#include "support/scratch_directory.h"
#include "view/status_line.h"

namespace test {
namespace {

std::vector<uint8_t> bytes_of(size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<uint8_t>(seed + k * 7);
    return data;
}

// A root with a fragmented chained file, a NoFatChain file, a directory
// holding a file, a deleted NoFatChain file on free clusters and a deleted
// one whose first cluster a live file took again.
ExfatBuilder sample_volume() {
    ExfatBuilder volume;
    volume.file("Fragmented Photo.jpg", bytes_of(1300, 1), {20, 21, 30})
        .file("run.bin", bytes_of(1100, 2), {40, 41, 42}, Storage::contiguous)
        .directory("Docs", {50})
        .file("Docs/letter.txt", text("Dear reader"), {51})
        .deleted("old notes.txt", bytes_of(1500, 3), {60, 61, 62}, Storage::contiguous)
        .deleted("reused.txt", bytes_of(600, 4), {70, 71}, Storage::contiguous)
        .file("taker.bin", bytes_of(10, 5), {70});
    return volume;
}

class ExfatCollection : public ExfatTest {};

TEST_F(ExfatCollection, EveryClusterNamesItsOwner) {
    ASSERT_EQ(open(sample_volume().build()), 1);
    EXPECT_EQ(disc.fat.kind, VolumeKind::exfat);
    EXPECT_EQ(disc.directory.file_count, 4u);
    EXPECT_EQ(disc.directory.directory_count, 1u);
    struct Case {
        uint32_t cluster;
        const char* owner;
    };
    const Case cases[] = {
        {2, "(allocation bitmap)"},
        {3, "(up-case table)"},
        {20, "Fragmented Photo.jpg"},
        {21, "Fragmented Photo.jpg"},
        {30, "Fragmented Photo.jpg"},
        {40, "run.bin"},
        {42, "run.bin"},
        {50, "Docs"},
        {51, "letter.txt"},
        {60, "deleted old notes.txt"},
        {62, "deleted old notes.txt"},
        {70, "taker.bin"},           // the live file, not the deleted set
        {71, "deleted reused.txt"},  // free again: the deleted set's
        {22, ""},                    // free, no set names it
        {43, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(owner_name(c.cluster), c.owner) << c.cluster;
    // The root's chain has no entry: a directory cluster with no owner.
    EXPECT_TRUE(is_directory_cluster(ExfatBuilder::root_cluster));
    EXPECT_EQ(live_owner(ExfatBuilder::root_cluster), nullptr);
    EXPECT_TRUE(is_directory_cluster(50));
    EXPECT_FALSE(exfat_cluster_in_use(22));
    EXPECT_TRUE(exfat_cluster_in_use(30));
    EXPECT_FALSE(exfat_cluster_in_use(71));
}

TEST_F(ExfatCollection, ChainsAndRunsWalkAlike) {
    ASSERT_EQ(open(sample_volume().build()), 1);
    EXPECT_EQ(next_in_chain(20), 21u);
    EXPECT_EQ(next_in_chain(21), 30u);
    EXPECT_EQ(next_in_chain(30), 0u);
    EXPECT_EQ(previous_in_chain(30), 21u);
    EXPECT_EQ(next_in_chain(40), 41u);  // NoFatChain: no FAT entries behind it
    EXPECT_EQ(fat_entry(40), 0u);
    EXPECT_EQ(next_in_chain(42), 0u);
    EXPECT_EQ(previous_in_chain(41), 40u);
    // exFAT's FAT entries are whole 32-bit numbers.
    EXPECT_EQ(fat_entry(30), 0xFFFFFFFFu);
}

TEST_F(ExfatCollection, LengthsKeptWhole) {
    ExfatBuilder volume = sample_volume();
    volume.valid_length("run.bin", 700);
    ASSERT_EQ(open(volume.build()), 1);
    const FileRecord* run = live_owner(40);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(exfat_data_length(*run), 1100u);
    EXPECT_EQ(exfat_valid_length(*run), 700u);
    EXPECT_EQ(run->size, 1100u);
}

TEST_F(ExfatCollection, BrokenSetIsNotCollected) {
    std::vector<uint8_t> image = sample_volume().build();
    ExfatBuilder layout;
    // The root's fourth entry is run.bin's... find the set of "Docs" by name
    // and spoil one byte of its name.
    uint8_t* root = image.data() + (layout.heap_offset() + ExfatBuilder::root_cluster - 2) * 512;
    bool spoilt = false;
    for (uint8_t* e = root; e < root + 512; e += 32)
        if (e[0] == exfat_name_entry && e[2] == 'r' && e[4] == 'u') {
            e[4] = 'U';
            spoilt = true;
        }
    ASSERT_TRUE(spoilt);
    ASSERT_EQ(open(image), 1);
    EXPECT_EQ(live_owner(40), nullptr);
    EXPECT_EQ(exfat_broken_sets(), 1u);
    EXPECT_EQ(owner_name(20), "Fragmented Photo.jpg");
}

TEST_F(ExfatCollection, NamesFoundThroughTheVolumesUpcaseTable) {
    ASSERT_EQ(open(sample_volume().build()), 1);
    struct Case {
        const char* typed;
        uint32_t cluster;
    };
    const Case cases[] = {
        {"FRAGMENTED PHOTO.JPG", 20},
        {"fragmented photo.jpg", 20},
        {"DOCS\\LETTER.TXT", 51},
        {"docs/letter.txt", 51},
        {"?OLD NOTES.TXT", 60},
        {"OLD NOTES.TXT", 0},
        {"DOCS", 50},
        {"RUN.BIN\\X", 0},
        {"NOTHERE", 0},
    };
    for (const Case& c : cases) {
        char path[64];
        std::snprintf(path, sizeof path, "%s", c.typed);
        EXPECT_EQ(find_file(path), c.cluster) << c.typed;
    }
    // A table that folds nothing: the stored lower case no longer matches
    // the upper case typed.
    ASSERT_EQ(open(sample_volume().identity_upcase().build()), 1);
    char typed[] = "run.bin";
    EXPECT_EQ(find_file(typed), 0u);
    EXPECT_EQ(find_exfat_path("run.bin"), 40u);

    // A table whose checksum fails is not trusted: names fold as usual.
    std::vector<uint8_t> image = sample_volume().identity_upcase().build();
    image[(ExfatBuilder{}.heap_offset() + ExfatBuilder::upcase_cluster - 2) * 512] ^= 1;
    ASSERT_EQ(open(image), 1);
    char again[] = "run.bin";
    EXPECT_EQ(find_file(again), 40u);
    EXPECT_EQ(owner_name(ExfatBuilder::upcase_cluster), "(up-case table)");
}

TEST_F(ExfatCollection, DamagedMainBootRegionOpensFromTheBackup) {
    std::vector<uint8_t> image = sample_volume().build();
    image[exfat_serial] ^= 0xFF;  // main region's checksum no longer holds
    ASSERT_EQ(open(image), 1);
    EXPECT_EQ(exfat_boot_region(), exfat_backup_region);
    EXPECT_EQ(exfat_boot().serial, 0x1234ABCDu);
    const char* notice = take_boot_region_notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(std::strstr(notice, "backup"), nullptr);
    EXPECT_EQ(take_boot_region_notice(), nullptr);  // said once
    EXPECT_EQ(owner_name(51), "letter.txt");

    // A main boot sector wiped whole: still found through the backup.
    std::memset(image.data(), 0, 512);
    ASSERT_EQ(open(image), 1);
    EXPECT_EQ(exfat_boot_region(), exfat_backup_region);

    // Both regions fail (a write to the boot sector): opened, and told.
    image = sample_volume().build();
    image[exfat_serial] ^= 0xFF;
    image[exfat_backup_region * 512 + exfat_serial] ^= 0xFF;
    ASSERT_EQ(open(image), 1);
    EXPECT_EQ(exfat_boot_region(), 0u);
    notice = take_boot_region_notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(std::strstr(notice, "checksum"), nullptr);
}

TEST_F(ExfatCollection, VolumeAboveTwoToThe32SectorsRefused) {
    std::vector<uint8_t> image = sample_volume().build();
    for (uint32_t region : {0u, exfat_backup_region}) {
        uint8_t* boot = image.data() + region * 512;
        boot[exfat_volume_length + 4] = 1;  // 2^32 sectors more
    }
    EXPECT_EQ(open(image), -1);
    EXPECT_NE(s.screen().find("too large"), std::string::npos);
}

TEST_F(ExfatCollection, NominalGeometryAndTheWideLayout) {
    ASSERT_EQ(open(sample_volume().build()), 1);
    EXPECT_EQ(disc.geometry.wide, 1);
    EXPECT_EQ(disc.geometry.max_side, exfat_nominal_heads - 1);
    EXPECT_EQ(disc.geometry.sectors_per_track, exfat_nominal_sectors);
    EXPECT_EQ(disc.geometry.logical_sectors, ExfatBuilder{}.heap_offset() + 200);
    EXPECT_EQ(cluster_marker(), no_fat32_cluster);
    go_to_cluster(51);
    EXPECT_EQ(logical_sector_of_position(), ExfatBuilder{}.heap_offset() + 49);
    EXPECT_EQ(cluster_of_position(logical_sector_of_position()), 51u);

    // Sectors of 4,096 bytes, clusters of two of them.
    ExfatBuilder large({12, 1, 100});
    large.file("big/inner.bin", bytes_of(17000, 6), {30, 31, 40}).file("b.txt", text("b"));
    ASSERT_EQ(open(large.build()), 1);
    EXPECT_EQ(disc.geometry.bytes_per_sector, 4096);
    EXPECT_EQ(take_boot_region_notice(), nullptr);
    EXPECT_EQ(disc.fat.sectors_per_cluster, 2);
    EXPECT_EQ(owner_name(40), "inner.bin");
    EXPECT_EQ(next_in_chain(31), 40u);
    EXPECT_EQ(owner_name(large.first_cluster("b.txt")), "b.txt");
}

// The status line names owners by their long names alone, both of a
// cross-linked cluster included.
TEST_F(ExfatCollection, StatusLineNamesOwnersByLongName) {
    ExfatBuilder volume;
    volume.file("first file.txt", bytes_of(1000, 1), {20, 21})
        .file("second.txt", bytes_of(1000, 2), {30, 31});
    std::vector<uint8_t> image = volume.build();
    image[size_t{volume.fat_offset()} * 512 + 30 * 4] = 21;  // second.txt runs into 21
    ASSERT_EQ(open(image), 1);
    struct Case {
        uint32_t cluster;
        const char* shown;
    };
    const Case cases[] = {
        {20, "Filename: first file.txt  "},
        {21, "Filename: first file.txt and second.txt"},
        {ExfatBuilder::bitmap_cluster, "Filename: (allocation bitmap)"},
        {ExfatBuilder::root_cluster, "Filename: (root directory)"},
        {40, "Filename: (free)"},
    };
    for (const Case& c : cases) {
        go_to_cluster(c.cluster);
        draw_status_line();
        EXPECT_NE(s.row(2).find(c.shown), std::string::npos) << s.row(2);
    }
}

// The builder's volumes as two outside readers see them: fsck.exfat finds
// nothing wrong, and sleuthkit names the same owner for every cluster a
// live file holds.
TEST_F(ExfatCollection, OwnersAgreeWithSleuthkit) {
    ScratchDirectory scratch("exfat-judge");
    const std::string path = scratch.file("v.img");
    const std::vector<uint8_t> image = sample_volume().build();
    test::write_image(path, image);
    const CommandRun fsck = run_command("fsck.exfat -n " + path);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    ASSERT_EQ(open(image), 1);
    // fls: "r/r 38:\tName" (deleted ones marked "*"), inode to name.
    std::map<std::string, std::string> names;
    std::set<std::string> deleted;
    std::istringstream listing(command_output("fls -r -f exfat " + path));
    for (std::string line; std::getline(listing, line);) {
        const size_t colon = line.find(':');
        const size_t number = line.find_last_of(" *", colon) + 1;
        if (colon == std::string::npos) continue;
        const std::string inode = line.substr(number, colon - number);
        if (line.find('*') != std::string::npos)
            deleted.insert(inode);
        else
            names[inode] = line.substr(colon + 2);
    }
    uint32_t compared = 0;
    for (uint32_t cluster = 2; cluster < disc.fat.cluster_limit; ++cluster) {
        const FileRecord* owner = live_owner(cluster);
        if (owner == nullptr || owner == exfat_bitmap_record() || owner == exfat_upcase_record())
            continue;
        const uint64_t sector =
            disc.fat.first_data_sector + uint64_t{cluster - 2} * disc.fat.sectors_per_cluster;
        std::string inode =
            command_output("ifind -f exfat -d " + std::to_string(sector) + " " + path);
        inode.erase(inode.find_last_not_of("\n") + 1);
        // A cluster a deleted set before the live one still names (reused):
        // sleuthkit answers with the first set, the deleted one.
        if (deleted.count(inode) != 0) continue;
        EXPECT_EQ(names[inode], owner_name(cluster)) << "cluster " << cluster;
        ++compared;
    }
    EXPECT_EQ(compared, 8u);
}

// Two FATs: the one VolumeFlags make active is read first, a difference
// between them is counted, and the switch reads the other.
TEST_F(ExfatCollection, TwoFatsComparedAndSwitched) {
    ExfatBuilder volume({9, 0, 200, 2, 1});
    volume.file("a.bin", bytes_of(1024, 1), {20, 30});
    std::vector<uint8_t> image = volume.build();
    // The first FAT (not the active one) loses the link 20 -> 30.
    const size_t entry = size_t{volume.fat_offset()} * 512 + 20 * 4;
    image[entry] = 0xFF;
    image[entry + 1] = 0xFF;
    image[entry + 2] = 0xFF;
    image[entry + 3] = 0xFF;
    ASSERT_EQ(open(image), 1);
    EXPECT_EQ(disc.fat.fat_count, 2);
    EXPECT_EQ(disc.fat.fat_in_use, 1);
    EXPECT_EQ(disc.fat.differing_fat_sectors, 1u);
    EXPECT_EQ(next_in_chain(20), 30u);
    disc.fat.fat_in_use = 0;
    ASSERT_EQ(collect(), 1);
    EXPECT_EQ(next_in_chain(20), 0u);
    EXPECT_EQ(fat_entry(20), 0xFFFFFFFFu);
}

// Volumes mkfs.exfat makes, with small and large clusters; the root, the bitmap and the up-case
// table found where the boot sector and the root's entries put them.
TEST_F(ExfatCollection, VolumesOfMkfsExfat) {
    ScratchDirectory scratch("exfat-mkfs");
    struct Case {
        const char* options;
        uint16_t sectors_per_cluster;
    };
    const Case cases[] = {{"", 8}, {"-c 64K", 128}, {"-c 512", 1}};
    for (const Case& c : cases) {
        const std::string path = scratch.path() + "/v.img";
        ASSERT_EQ(
            run_command("truncate -s 16M " + path + " && mkfs.exfat " + c.options + " " + path)
                .status,
            0)
            << c.options;
        std::ifstream file(path, std::ios::binary);
        ASSERT_EQ(open({std::istreambuf_iterator<char>(file), {}}), 1) << c.options;
        EXPECT_EQ(disc.fat.sectors_per_cluster, c.sectors_per_cluster);
        EXPECT_EQ(take_boot_region_notice(), nullptr) << c.options;
        EXPECT_EQ(owner_name(exfat_bitmap_cluster()), "(allocation bitmap)");
        EXPECT_EQ(owner_name(exfat_upcase_cluster()), "(up-case table)");
        EXPECT_TRUE(is_directory_cluster(disc.fat.root_cluster));
        EXPECT_EQ(exfat_upcase('a'), 'A');
        EXPECT_EQ(exfat_upcase(0xE9), 0xC9);  // the volume's table, beyond ASCII
        // Every cluster in use is the bitmap's, the table's or the root's.
        uint32_t owned = 0;
        for (uint32_t cluster = 2; cluster < disc.fat.cluster_limit; ++cluster) {
            const bool held = live_owner(cluster) != nullptr || is_directory_cluster(cluster);
            EXPECT_EQ(held, exfat_cluster_in_use(cluster)) << cluster;
            owned += held ? 1 : 0;
        }
        EXPECT_EQ(owned, exfat_clusters_in_use());
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace test
