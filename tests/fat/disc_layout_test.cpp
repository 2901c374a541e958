// The disc map's cells on a small disc whose layout the test lays out
// cluster by cluster: the marks of every cell at two scales and the line
// that names a cell, against tables written here.
#include "fat/disc_layout.h"

#include <string>
#include <vector>

#include "fat/cross_links.h"
#include "fat/damaged_sectors.h"
#include "fat_fixture.h"

namespace test {
namespace {

// Boot sector 0, FATs on sectors 1 and 2, root on 3, clusters 2-61 from 4.
//   2 3 7  A.TXT (fragmented)     4  DIR          5 6  B.TXT
//   9 12   OLD.TXT, deleted       10 C.TXT        13   marked bad
//   15 16  E.TXT, and F.TXT on 17 linked into 16 (cross-linked)
//   20     allocated, reached by no entry
DiscBuilder small_disc() {
    DiscLayout layout;
    layout.sectors_per_track = 8;
    layout.total_sectors = 64;
    layout.sectors_per_fat = 1;
    layout.root_entries = 16;
    DiscBuilder builder(layout);
    builder.file("A.TXT", text(std::string(1500, 'a')), {2, 3, 7})
        .directory("DIR", {4})
        .file("B.TXT", text(std::string(600, 'b')), {5, 6})
        .file("OLD.TXT", text(std::string(700, 'o')), {9, 12})
        .file("C.TXT", text("c"), {10})
        .file("E.TXT", text(std::string(600, 'e')), {15, 16})
        .file("F.TXT", text("f"), {17})
        .deleted_entry("", "OLD.TXT")
        .fat_entry(13, 0xFF7)
        .fat_entry(17, 16)
        .fat_entry(20, 0xFFF);
    return builder;
}

class DiscLayoutTest : public FatTest {
  protected:
    DiscLayoutTest() {
        insert_and_collect(small_disc().build());
        marks.resize(disc.fat.cluster_limit);
        mark_clusters(2, marks.data());  // the sector on show is A.TXT's
    }

    std::string cells(uint32_t clusters_per_cell) const {
        const MapGrid grid = map_grid(clusters_per_cell);
        static const char glyphs[] = "-.FRB#D?@!X";
        std::string shown;
        for (uint32_t cell = 0; cell < grid.cell_count(); ++cell)
            shown += glyphs[static_cast<int>(cell_mark(grid, cell, marks.data()))];
        return shown;
    }

    std::string line(uint32_t clusters_per_cell, uint32_t cell) const {
        char text[81];
        describe_cell(map_grid(clusters_per_cell), cell, marks.data(), text, sizeof text);
        return text;
    }

    std::vector<uint8_t> marks;
};

TEST_F(DiscLayoutTest, EveryCellShowsTheMostImportantMarkOfItsRun) {
    EXPECT_EQ(cross_linked_count(), 1u);
    // One cell a sector over the system area, a cluster over the data area.
    EXPECT_EQ(cells(1),
              "BFFR"
              "@@D##@.?#?.X.#!#..#" +
                  std::string(41, '.'));
    // Two: the boot sector outranks FAT 1, the root FAT 2, a directory a
    // file, the current file and a deleted one's free cluster what is free.
    EXPECT_EQ(cells(2),
              "BR"
              "@D@??X#!.#" +
                  std::string(20, '.'));
}

// Damaged sectors (a --bad-sectors list) make their cells bad: one in FAT 1,
// one in the free cluster 30 (sector 32).
TEST_F(DiscLayoutTest, DamagedSectorsMarkTheirCellsBad) {
    DamageList list;
    add_damaged_run(list, DamagedRun{1, 1, true, DamageCause::listed});
    add_damaged_run(list, DamagedRun{32, 1, true, DamageCause::listed});
    keep_damage_list(disc.position.drive, list);
    mark_clusters(2, marks.data());
    std::string expected =
        "BXFR"
        "@@D##@.?#?.X.#!#..#" +
        std::string(41, '.');
    expected[4 + 28] = 'X';
    EXPECT_EQ(cells(1), expected);
    reset_damaged_sectors();
}

TEST_F(DiscLayoutTest, ADeletedFileOnShowIsMarkedAlongItsLikelyChain) {
    mark_clusters(9, marks.data());  // OLD.TXT's first cluster, as the status line names it
    EXPECT_EQ(cells(1),
              "BFFR"
              "##D###.@#@.X.#!#..#" +
                  std::string(41, '.'));
}

TEST_F(DiscLayoutTest, ALineNamesTheRunAndWhatItHolds) {
    struct Case {
        uint32_t clusters_per_cell, cell;
        const char* line;
    };
    const Case cases[] = {
        {1, 0, "sector 0000: boot sector"},
        {1, 2, "sector 0002: FAT 2"},
        {1, 3, "sector 0003: root directory"},
        {1, 4 + 7, "cluster 0009: ?LD.TXT, 1 recoverable"},
        {1, 4 + 11, "cluster 000D: 1 bad"},
        {1, 4 + 14, "cluster 0010: E.TXT, F.TXT, 1 cross-linked"},
        {1, 4 + 18, "cluster 0014: 1 lost"},
        {2, 0, "sectors 0000-0001: boot sector, FAT 1"},
        {2, 1, "sectors 0002-0003: FAT 2, root directory"},
        {2, 2, "clusters 0002-0003: A.TXT"},
        {2, 3, "clusters 0004-0005: DIR, B.TXT"},
        {2, 6, "clusters 000A-000B: C.TXT, 1 recoverable"},
        {2, 31, "clusters 003C-003D: 2 free"},
    };
    for (const Case& c : cases) EXPECT_EQ(line(c.clusters_per_cell, c.cell), c.line) << c.cell;
}

TEST_F(DiscLayoutTest, CellsAndSectorsFindEachOther) {
    // The fewest clusters a cell that fit the volume: 64 cells at 1, 32 at 2,
    // 22 at 3 and 16 at 4.
    EXPECT_EQ(whole_volume_scale(80), 1u);
    EXPECT_EQ(whole_volume_scale(32), 2u);
    EXPECT_EQ(whole_volume_scale(20), 4u);
    const MapGrid grid = map_grid(4);
    for (uint32_t cell = 0; cell < grid.cell_count(); ++cell)
        EXPECT_EQ(cell_of_sector(grid, cell_run(grid, cell).first_sector), cell);
    EXPECT_EQ(cell_run(grid, 1).first_sector, 4u);  // the data area starts a cell
    EXPECT_EQ(cell_run(grid, 15).last, 61u);        // the last cell ends on the last cluster
}

TEST_F(FatTest, SectorsPastTheLastClusterHaveACellOfTheirOwn) {
    DiscLayout layout;
    layout.sectors_per_track = 8;
    layout.total_sectors = 65;  // 61 data sectors: 30 clusters of 2 and one left over
    layout.sectors_per_cluster = 2;
    layout.sectors_per_fat = 1;
    layout.root_entries = 16;
    insert_and_collect(DiscBuilder(layout).build());
    std::vector<uint8_t> marks(disc.fat.cluster_limit);
    mark_clusters(0, marks.data());
    const MapGrid grid = map_grid(1);
    ASSERT_EQ(grid.cell_count(), 2u + 30u + 1u);
    EXPECT_EQ(cell_mark(grid, 32, marks.data()), MapMark::unused);
    char text[81];
    describe_cell(grid, 32, marks.data(), text, sizeof text);
    EXPECT_STREQ(text, "sector 0040: past the last cluster");
    EXPECT_EQ(cell_of_sector(grid, 64), 32u);
}

}  // namespace
}  // namespace test
