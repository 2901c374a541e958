// FAT layout from the boot sector, entry decoding, chain linking and the
// conversions between clusters, logical sectors and positions.
#include <cstring>
#include <vector>

#include "fat_fixture.h"

namespace {

using test::DiscBuilder;
using test::DiscLayout;
using test::Position;

// One row of the layout table. cluster_limit is one past the last cluster: on the 360 KB disc (720
// - 12) / 2 = 354 clusters, numbered from 2, give 356.
struct LayoutCase {
    const char* name;
    DiscBuilder builder;
    Position root;
    uint16_t first_data_sector;
    Position first_data;  // also where cluster 2 begins
    uint16_t cluster_limit;
};

// A cylinder has 4 * 17 = 68 sectors, so 41600 sectors are 611 whole cylinders and 52 sectors
// over. The data area holds (41600 - 115) / 4 = 10371 whole clusters, some of them in that partial
// cylinder, and a FAT of 41 sectors has room for their 16-bit entries.
DiscLayout partition_41600() {
    DiscLayout l;
    l.sectors_per_track = 17;
    l.heads = 4;
    l.total_sectors = 41600;
    l.sectors_per_cluster = 4;
    l.sectors_per_fat = 41;
    l.root_entries = 512;
    l.media = 0xF8;
    l.fat16 = true;
    return l;
}

// Varies the default DiscLayout in the two fields that move the root and the data area. With two
// FATs of 9 sectors and a root of 224 entries, 14 sectors, four reserved sectors put the root at
// logical 22 and the data at 36.
DiscLayout floppy_1440_with(uint16_t reserved, uint16_t root_entries) {
    DiscLayout l;
    l.reserved_sectors = reserved;
    l.root_entries = root_entries;
    return l;
}

class FatLayoutTest : public test::FatTest {};

TEST_F(FatLayoutTest, SystemAreaAndClusterCountFollowTheBootSector) {
    const LayoutCase cases[] = {
        {"360 KB", DiscBuilder::floppy_360(), {0, 0, 6}, 12, {1, 0, 4}, 356},
        {"1.44 MB", DiscBuilder::floppy_1440(), {1, 0, 2}, 33, {1, 0, 16}, 2849},
        {"41,600-sector partition",
         DiscBuilder(partition_41600()),
         {0, 1, 16},
         115,
         {2, 1, 14},
         10373},  // the sectors of the partial last cylinder hold clusters too
        // Formatters other than DOS often reserve more than the boot sector.
        {"four reserved sectors",
         DiscBuilder(floppy_1440_with(4, 224)),
         {1, 0, 5},
         36,
         {0, 1, 1},
         2846},
        // 20 entries fill one sector and a quarter: the root still takes two.
        {"root of 20 entries",
         DiscBuilder(floppy_1440_with(1, 20)),
         {1, 0, 2},
         21,
         {1, 0, 4},
         2861},
        {"no root sectors", DiscBuilder(floppy_1440_with(1, 0)), {1, 0, 2}, 19, {1, 0, 2}, 2863},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiscBuilder builder = c.builder;
        const bool has_root = builder.layout().root_entries > 0;
        // A disc without root entries has no slot for the file, so the chain 2 -> 3 is made on the
        // other discs alone, and the fat_entry check below depends on the same condition.
        if (has_root) builder.file("A.TXT", test::text("a"), {2, 3});
        std::vector<uint8_t> image = builder.build();
        insert(image);
        // Another disc's root position must not survive.
        disc.fat.root_side = disc.fat.root_track = disc.fat.root_sector = 7;
        // insert() has left the disc on the boot sector. On success load_fat returns 1 and leaves
        // the position on the first data sector, not where it started.
        ASSERT_EQ(load_fat(), 1);
        EXPECT_EQ(test::position(), c.first_data);
        EXPECT_EQ((Position{disc.fat.root_side, disc.fat.root_track, disc.fat.root_sector}),
                  c.root);
        EXPECT_EQ(disc.fat.first_data_sector, c.first_data_sector);
        EXPECT_EQ(disc.fat.cluster_limit, c.cluster_limit);
        // The first FAT is read whole from the sectors after the reserved ones.
        const DiscLayout& l = builder.layout();
        ASSERT_EQ(disc.fat.fat_copy_size, uint32_t{l.sectors_per_fat} * l.bytes_per_sector);
        EXPECT_EQ(
            std::memcmp(disc.fat.fat_copy, image.data() + l.reserved_sectors * l.bytes_per_sector,
                        disc.fat.fat_copy_size),
            0);
        if (has_root) {
            EXPECT_EQ(fat_entry(2), 3);
        }
        go_to_cluster(2);
        EXPECT_EQ(test::position(), c.first_data);
    }
}

TEST_F(FatLayoutTest, AFatAbove64KBIsReadWhole) {
    DiscBuilder builder = DiscBuilder::fat16(65000, 1);
    // Both entries of the chain 40000 -> 9000h lie beyond the first 64 KB of the FAT: at two bytes
    // each, entry 40000 is at byte 80000. An offset cut to 16 bits would read byte 14464 instead.
    builder.file("HIGH.BIN", test::text("xy"), {40000, 0x9000});
    insert(builder.build());
    ASSERT_EQ(load_fat(), 1);
    EXPECT_GT(disc.fat.fat_copy_size, 0x10000u);
    // Every sector of the volume after the data area start is a cluster.
    EXPECT_EQ(disc.fat.cluster_limit, 65000 - disc.fat.first_data_sector + 2);
    EXPECT_EQ(fat_entry(40000), 0x9000);
    EXPECT_GE(fat_entry(0x9000), 0xFFF8);
}

TEST_F(FatLayoutTest, UnusableLayoutsAreRefused) {
    struct Case {
        const char* name;
        DiscBuilder builder;
    };
    Case cases[] = {
        {"0 sectors per cluster", DiscBuilder::floppy_1440().boot_byte(0x0D, 0)},
        // FATs of 1440 sectors each: the system area covers the disc.
        {"system area as large as the disc", DiscBuilder::floppy_1440().boot_word(0x16, 1440)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        insert(c.builder.build());
        EXPECT_EQ(load_fat(), layout_unusable);
        // collect() reads the boot sector again and runs the whole collection, which must hand the
        // refusal on to its caller and build no ClusterMap.
        EXPECT_EQ(collect(), layout_unusable);
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
    }
}

// 12-bit and 16-bit entries decoded from a FAT copy held by the test.
class FatEntryTest : public ::testing::Test {
  protected:
    // fat_copy points into the vector of this fixture, so the global must let go of it before the
    // vector is destroyed.
    ~FatEntryTest() override {
        disc.fat.fat_copy = nullptr;
        disc.fat.fat_copy_size = 0;
    }
    // The vector is moved into the member before its address is taken, so fat_copy stays valid
    // after the call, until the next one replaces both. cluster_limit also decides the entry
    // width: up to 4086 entries are 12 bits wide, from 4087 on 16.
    void use_fat(std::vector<uint8_t> bytes, uint16_t cluster_limit) {
        fat = std::move(bytes);
        disc.fat.fat_copy = fat.data();
        disc.fat.fat_copy_size = static_cast<uint32_t>(fat.size());
        disc.fat.cluster_limit = cluster_limit;
    }
    std::vector<uint8_t> fat;
};

TEST_F(FatEntryTest, EntriesByWidth) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint16_t cluster_limit;
        std::vector<uint16_t> entries;  // from entry 0
    };
    // Two 12-bit entries share three bytes. Entry 3 starts at byte 3 * 3 / 2 = 4: the word there
    // is 0040h, and an odd entry takes its upper 12 bits, 004h. Read as 16-bit entries, the same
    // word is entry 2, so the rows with limits 4086 and 4087 tell the widths apart.
    const std::vector<uint8_t> fat12 = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F, 0x00};
    const Case cases[] = {
        {"12-bit", fat12, 356, {0xFF0, 0xFFF, 0x003, 0x004, 0xFFF, 0x000}},
        {"12-bit at 4086", fat12, 4086, {0xFF0, 0xFFF, 0x003, 0x004, 0xFFF, 0x000}},
        {"16-bit at 4087", fat12, 4087, {0xFFF0, 0x03FF, 0x0040, 0x0FFF}},
        {"16-bit",
         {0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0xFF},
         5000,
         {0xFFF8, 0xFFFF, 0x0003, 0xFFFF}},
        // Bytes past the copy read as 0, whatever cluster_limit allows.
        {"12-bit past the copy",
         {0xF0, 0xFF, 0xFF, 0x03, 0x40},
         356,
         {0xFF0, 0xFFF, 0x003, 0x004, 0, 0}},
        {"16-bit past the copy", {0xF8, 0xFF, 0xFF}, 5000, {0xFFF8, 0x00FF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_fat(c.bytes, c.cluster_limit);
        for (uint16_t n = 0; n < c.entries.size(); ++n) EXPECT_EQ(fat_entry(n), c.entries[n]) << n;
        EXPECT_EQ(fat_entry(0xFFF6), 0);
    }
}

// link_chain over a 12-bit FAT built from a list of entries.
class LinkChainTest : public FatEntryTest {
  protected:
    ~LinkChainTest() override {
        release_cluster_runs(disc.fat.cluster_map);
        disc.fat.cluster_map = nullptr;
    }
    void use_entries(const std::vector<uint16_t>& entries) {
        // Three bytes for two entries, rounded down, plus two spare: 7 entries need 10.5 bytes and
        // get 12, so storing the last one stays inside.
        std::vector<uint8_t> bytes(entries.size() * 3 / 2 + 2, 0);
        for (uint32_t n = 0; n < entries.size(); ++n)
            fat_entry_store(bytes.data() + fat_entry_offset(n, FatWidth::bits_12), n, entries[n],
                            FatWidth::bits_12);
        use_fat(bytes, static_cast<uint16_t>(entries.size()));
        release_cluster_runs(disc.fat.cluster_map);
        disc.fat.cluster_map = allocate_cluster_runs(static_cast<uint32_t>(entries.size()));
    }
    // The first row must be filled before link_chain runs, as the owner and the directory flag
    // reach the later clusters of the chain from it. Both links start at 0, which means no
    // neighbour.
    void start(uint16_t cluster, FileRecord* owner, bool flag) {
        set_cluster_row(*disc.fat.cluster_map, cluster, ClusterRow{owner, 0, 0, flag});
        link_chain(cluster);
    }
    // The chain as the map links it, from `first`, at most 20 steps.
    std::vector<uint16_t> forwards(uint16_t first) const {
        std::vector<uint16_t> chain = {first};
        while (next_in_chain(chain.back()) != 0 && chain.size() < 20)
            chain.push_back(static_cast<uint16_t>(next_in_chain(chain.back())));
        return chain;
    }
    FileRecord a{}, b{};
};

TEST_F(LinkChainTest, ChainsEndAtFreeEndBadAndOutOfRangeEntries) {
    struct Case {
        const char* name;
        std::vector<uint16_t> entries;  // cluster_limit is their count
        std::vector<uint16_t> chain;    // linked from cluster 2
    };
    // A link that cannot be followed is dropped, and the cluster holding it stays in the chain as
    // its last. In the middle loop 2 -> 3 -> 4 -> 5 -> 3, cluster 3 is already linked, so 5
    // becomes the end and 3 keeps 2 as its previous cluster.
    const Case cases[] = {
        {"end mark", {0xFF0, 0xFFF, 3, 4, 0xFFF, 0, 0, 0}, {2, 3, 4}},
        {"free entry", {0xFF0, 0xFFF, 3, 0, 0, 0}, {2, 3}},
        {"bad cluster", {0xFF0, 0xFFF, 3, 0xFF7, 0, 0}, {2, 3}},
        {"beyond the disc", {0xFF0, 0xFFF, 3, 9, 0, 0}, {2, 3}},
        {"loop back to the start", {0xFF0, 0xFFF, 3, 4, 2, 0}, {2, 3, 4}},
        {"loop in the middle", {0xFF0, 0xFFF, 3, 4, 5, 3, 0}, {2, 3, 4, 5}},
        {"points at itself", {0xFF0, 0xFFF, 2, 0}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_entries(c.entries);
        start(2, &a, true);
        EXPECT_EQ(forwards(2), c.chain);
        EXPECT_EQ(previous_in_chain(2), 0u);
        for (size_t k = 1; k < c.chain.size(); ++k) {
            EXPECT_EQ(previous_in_chain(c.chain[k]), c.chain[k - 1]);
            EXPECT_EQ(live_owner(c.chain[k]), &a);
            EXPECT_TRUE(is_directory_cluster(c.chain[k]));
        }
    }
}

TEST_F(LinkChainTest, TheChainLinkedLastKeepsSharedClusters) {
    // A: 2 -> 3 -> 4 -> 2 (a loop); B: 5 -> 3 runs into it.
    use_entries({0xFF0, 0xFFF, 3, 4, 2, 3, 0, 0});
    start(2, &a, false);
    // The walk of B goes 5 -> 3 -> 4 -> 2 and stops at the link back to 3, which it has already
    // taken. Finding rows owned by A does not stop it: they change owner, and cluster 3 gets 5 as
    // its previous cluster in place of 2.
    start(5, &b, true);
    for (uint16_t c : {3, 4, 2}) {
        EXPECT_EQ(live_owner(c), &b) << c;
        EXPECT_TRUE(is_directory_cluster(c)) << c;
    }
    EXPECT_EQ(previous_in_chain(3), 5);
    EXPECT_EQ(previous_in_chain(2), 4);
    // The map now loops 2 -> 3 -> 4 -> 2: walks along it must be bounded.
    EXPECT_EQ(next_in_chain(4), 2);
}

TEST(ClusterArithmetic, ClusterOfPosition) {
    struct Case {
        uint16_t first_data_sector, sectors_per_cluster, logical, cluster;
    };
    // The cluster is (logical - first_data_sector) / sectors_per_cluster + 2, as in (41547 - 115)
    // / 4 + 2 = 10360. Sectors before the data area and a cluster size of 0 give no_cluster, and
    // 65534 + 2, which does not fit 16 bits, is held at FFFEh.
    const Case cases[] = {
        {12, 2, 11, no_cluster}, {12, 2, 12, 2},         {12, 2, 13, 2},
        {12, 2, 14, 3},          {115, 4, 41547, 10360},  // after the last whole cluster of 10360
        {1, 1, 0xFFFF, 0xFFFE},                           // would wrap past the marker
        {12, 0, 40, no_cluster},
    };
    for (const Case& c : cases) {
        disc.fat.first_data_sector = c.first_data_sector;
        disc.fat.sectors_per_cluster = c.sectors_per_cluster;
        EXPECT_EQ(cluster_of_position(c.logical), c.cluster) << c.logical;
    }
}

TEST(ClusterArithmetic, ClustersAbove8000hAreDataClusters) {
    // There is no fixture here, so a fresh DiscState clears what other tests left and makes the
    // ClusterMap null for the check before it is allocated.
    disc = DiscState{};
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = 17;
    disc.geometry.max_side = 3;
    disc.fat.first_data_sector = 300;
    disc.fat.sectors_per_cluster = 1;
    disc.fat.cluster_limit = 0x9000;
    go_to_cluster(0x8000);  // logical 7FFEh + 300 = 33066 = track 486, side 1, sector 2
    EXPECT_EQ(test::position(), (Position{1, 486, 2}));
    EXPECT_FALSE(is_data_cluster(0x8000));  // no ClusterMap yet
    disc.fat.cluster_map = allocate_cluster_runs(disc.fat.cluster_limit);
    // Data clusters run from 2 up to but not including cluster_limit. Values from 8000h on would
    // be negative as signed 16-bit numbers, so the range check has to be unsigned.
    const std::pair<uint16_t, bool> cases[] = {{1, false},      {2, true},
                                               {0x8000, true},  {0x8FFF, true},
                                               {0x9000, false}, {no_cluster, false}};
    for (auto [cluster, data] : cases) EXPECT_EQ(is_data_cluster(cluster), data) << cluster;
    // Freed by hand for want of a fixture; the pointer is cleared so that later tests do not meet
    // a freed map.
    release_cluster_runs(disc.fat.cluster_map);
    disc.fat.cluster_map = nullptr;
}

}  // namespace
