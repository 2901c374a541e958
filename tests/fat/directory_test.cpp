// The collection pass: which entries are counted and recorded, the owners
// and links of the ClusterMap, the directory-sector readers, shortages of
// memory, unreadable sectors and damaged trees that must still end.
#include <cstring>
#include <string>
#include <vector>

#include "fat/file_navigation.h"
#include "fat_fixture.h"
#include "platform/screen.h"

namespace {

using test::DiscBuilder;
using test::Position;
using test::raw_entry;

constexpr uint8_t directory_attribute = 0x10;

class CollectionTest : public test::FatTest {
  protected:
    // Every cluster of `path` is owned by `name11`, linked in the builder's
    // order, and flagged as a directory or not.
    void expect_chain(const DiscBuilder& builder, const std::string& path,
                      const std::string& name11, bool flag) {
        SCOPED_TRACE(path);
        std::vector<uint16_t> chain = builder.clusters(path);
        ASSERT_FALSE(chain.empty());
        for (size_t k = 0; k < chain.size(); ++k) {
            EXPECT_EQ(owner(chain[k]), name11) << chain[k];
            EXPECT_EQ(previous_in_chain(chain[k]), k == 0 ? 0 : chain[k - 1]);
            EXPECT_EQ(next_in_chain(chain[k]), k + 1 == chain.size() ? 0 : chain[k + 1]);
            EXPECT_EQ(is_directory_cluster(chain[k]), flag);
        }
    }
};

TEST_F(CollectionTest, ATreeIsCollectedDepthFirst) {
    std::vector<uint8_t> big(1500, 'c');
    DiscBuilder builder = DiscBuilder::floppy_1440();
    builder.volume_label("MORVANE")
        .file("COMMAND.COM", big, {40, 41, 7})
        .file("EMPTY.TXT", {})
        .file("DIR1\\INNER\\DEEP.TXT", test::text("deep"))
        .file("DIR1\\B.TXT", test::text("b"))
        .file("AFTER.TXT", test::text("after"));
    std::vector<uint8_t> image = builder.build();
    insert_and_collect(image);

    EXPECT_EQ(disc.directory.file_count, 5);
    EXPECT_EQ(disc.directory.directory_count, 2);
    const std::vector<std::string> order = {"COMMAND COM", "EMPTY   TXT", "DIR1       ",
                                            "INNER      ", "DEEP    TXT", "B       TXT",
                                            "AFTER   TXT"};
    EXPECT_EQ(record_names(), order);
    expect_chain(builder, "COMMAND.COM", "COMMAND COM", false);
    expect_chain(builder, "DIR1", "DIR1       ", true);
    expect_chain(builder, "DIR1\\INNER", "INNER      ", true);
    expect_chain(builder, "DIR1\\INNER\\DEEP.TXT", "DEEP    TXT", false);
    expect_chain(builder, "AFTER.TXT", "AFTER   TXT", false);
    // An empty file's record (first cluster 0) owns and links nothing.
    EXPECT_EQ(owner(0), "");
    EXPECT_EQ(next_in_chain(0), 0u);
    // Free clusters have no owner.
    EXPECT_EQ(owner(100), "");
    // Back on the boot sector, with the root's sector (the last one read,
    // again after DIR1) in the SectorBuffer.
    EXPECT_EQ(test::position(), (Position{0, 0, 1}));
    EXPECT_EQ(std::memcmp(sector_buffer, image.data() + builder.root_sector() * 512, 512), 0);
}

// A directory whose clusters lie backwards and apart, with a subdirectory
// among its entries: every entry, after the subdirectory's walk too, is
// found in the directory's own clusters, in order.
TEST_F(CollectionTest, AFragmentedDirectoryIsWalkedInItsChainsOrder) {
    DiscBuilder builder = DiscBuilder::floppy_1440();
    builder.directory("FRAG", {90, 80, 70, 60, 50, 40});
    std::vector<std::string> order = {"FRAG       "};
    for (int k = 0; k < 80; ++k) {
        const std::string name = "F" + std::to_string(k);
        builder.file("FRAG\\" + name + ".TXT", test::text("x"));
        order.push_back(name + std::string(8 - name.size(), ' ') + "TXT");
        if (k == 20) {
            builder.file("FRAG\\SUB\\IN.TXT", test::text("in"));
            order.insert(order.end(), {"SUB        ", "IN      TXT"});
        }
    }
    insert_and_collect(builder.build());
    EXPECT_EQ(record_names(), order);
    EXPECT_EQ(disc.directory.file_count, 81);
}

TEST_F(CollectionTest, WhichEntriesCount) {
    struct Case {
        const char* name;
        DiscBuilder builder;
        uint16_t files, directories;
        std::vector<std::string> records;
    };
    std::vector<uint8_t> end_mark(32, 0);
    const Case cases[] = {
        {"empty root", DiscBuilder::floppy_1440(), 0, 0, {}},
        {"volume label", DiscBuilder::floppy_1440().volume_label("LABEL"), 0, 0, {}},
        {"deleted, live, end mark, live",
         DiscBuilder::floppy_1440()
             .deleted_entry("", "OLD.TXT")
             .file("B.TXT", test::text("b"))
             .raw_entry("", end_mark)
             .raw_entry("", raw_entry("LATE    TXT", 0, 9)),
         1,
         0,
         {"B       TXT"}},
        {"names beginning with a dot",
         DiscBuilder::floppy_1440().raw_entry("", raw_entry(".HIDDEN    ", 0, 9)).directory("D"),
         0,
         1,
         {"D          "}},
        {"hidden and system files",
         DiscBuilder::floppy_1440().raw_entry("", raw_entry("IO      SYS", 0x07, 9)),
         1,
         0,
         {"IO      SYS"}},
        // First clusters with no ClusterMap row, and cluster 1: counted and
        // recorded, nothing linked or walked.
        {"first clusters out of range",
         DiscBuilder::floppy_1440()
             .raw_entry("", raw_entry("FAR     TXT", 0, 0xFF0))
             .raw_entry("", raw_entry("FARDIR     ", directory_attribute, 0xFFF0))
             .raw_entry("", raw_entry("ONEDIR     ", directory_attribute, 1)),
         1,
         2,
         {"FAR     TXT", "FARDIR     ", "ONEDIR     "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insert_and_collect(c.builder.build());
        EXPECT_EQ(disc.directory.file_count, c.files);
        EXPECT_EQ(disc.directory.directory_count, c.directories);
        EXPECT_EQ(record_names(), c.records);
    }
}

TEST_F(CollectionTest, VerboseShowsEachEntryOverTheLast) {
    disc.status.verbose = 1;
    set_console_row_column(5, 0);
    insert_and_collect(DiscBuilder::floppy_1440().file("COMMAND.COM", test::text("c")).build());
    EXPECT_EQ(s.text(5, 0, 24), "Processing COMMAND .COM ");
    insert_and_collect(DiscBuilder::floppy_1440()
                           .file("COMMAND.COM", test::text("c"))
                           .file("X.Y", test::text("c"))
                           .build());
    EXPECT_EQ(s.text(5, 0, 24), "Processing X       .Y   ");
}

TEST_F(CollectionTest, TwoClusterSubdirectoryAndTheSectorReaders) {
    // 20 files, ".", "..": 22 entries of 16 per cluster.
    DiscBuilder builder = DiscBuilder::floppy_1440();
    for (int k = 0; k < 20; ++k) builder.file("TWO\\F" + std::to_string(k), {});
    insert_and_collect(builder.build());
    std::vector<uint16_t> two = builder.clusters("TWO");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(disc.directory.file_count, 20);
    EXPECT_EQ(record_names().back(), "F19        ");
    expect_chain(builder, "TWO", "TWO        ", 1);

    EXPECT_EQ(read_root_directory_sector(15), 0);
    EXPECT_EQ(test::position(), (Position{1, 0, 2}));
    EXPECT_EQ(read_root_directory_sector(16), 0);
    EXPECT_EQ(test::position(), (Position{1, 0, 3}));
    EXPECT_EQ(read_subdirectory_sector(two[0], 17), 0);
    go_to_cluster(two[1]);
    Position second = test::position();
    EXPECT_EQ(read_subdirectory_sector(two[0], 5), 0);
    EXPECT_NE(test::position(), second);
    EXPECT_EQ(read_subdirectory_sector(two[0], 16), 0);
    EXPECT_EQ(test::position(), second);
    EXPECT_EQ(std::memcmp(sector_buffer, "F14        ", 11), 0);  // after "." and ".."
    // Past the chain nothing is read.
    EXPECT_EQ(read_subdirectory_sector(two[0], 32), past_directory_end);
}

TEST_F(CollectionTest, ShortagesOfMemory) {
    // Allocations in order: FAT copy, ClusterMap, the walk's bits, its
    // stack, the ClusterMap's first page of runs (when DIR1 is flagged),
    // then the FileRecords' blocks of 1, 2, 4 ... records.
    DiscBuilder builder = DiscBuilder::floppy_1440()
                              .file("DIR1\\A.TXT", test::text("a"))
                              .file("DIR1\\B.TXT", test::text("b"))
                              .file("C.TXT", test::text("c"));
    std::vector<uint8_t> image = builder.build();
    for (long successes = 0; successes < 5; ++successes) {
        SCOPED_TRACE(successes);
        insert(image);
        fail_allocations_after(successes);
        EXPECT_EQ(collect(), 0);
        EXPECT_EQ(disc.fat.fat_copy, nullptr);
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
        EXPECT_FALSE(is_data_cluster(5));
    }
    struct Case {
        long successes;
        uint16_t files, directories;
        std::vector<std::string> records;
        int messages;
    };
    // The root walk ends at its first shortage; a subdirectory's ends and
    // its parent goes on, meeting the shortage again.
    const Case cases[] = {
        {5, 0, 1, {}, 1},
        {6, 2, 1, {"DIR1       "}, 2},
        {7, 3, 1, {"DIR1       ", "A       TXT", "B       TXT"}, 1},
    };
    const std::string message = "\nNo room for filename storage!\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.successes);
        insert(image);
        size_t errors_before = s.standard_error().size();
        fail_allocations_after(c.successes);
        EXPECT_EQ(collect(), 1);
        EXPECT_EQ(disc.directory.file_count, c.files);
        EXPECT_EQ(disc.directory.directory_count, c.directories);
        EXPECT_EQ(record_names(), c.records);
        std::string errors = s.standard_error().substr(errors_before);
        int found = 0;
        for (size_t at = errors.find(message); at != std::string::npos;
             at = errors.find(message, at + 1))
            ++found;
        EXPECT_EQ(found, c.messages);
        reset_memory_state();
    }
}

TEST_F(CollectionTest, UnreadableSectorsFailThePass) {
    DiscBuilder builder = DiscBuilder::floppy_1440().file("DIR1\\INNER\\A.TXT", test::text("a"));
    std::vector<uint8_t> image = builder.build();
    const std::pair<const char*, uint16_t> cases[] = {
        {"second FAT sector", 2},
        {"root sector", builder.root_sector()},
        {"nested directory", static_cast<uint16_t>(builder.first_data_sector() +
                                                   builder.first_cluster("DIR1\\INNER") - 2)},
    };
    for (auto [name, logical] : cases) {
        SCOPED_TRACE(name);
        test::MemoryDrive& drive = insert(image);
        drive.fail_reads(uint64_t{logical} * 512, 512, 0x04);
        EXPECT_EQ(collect(), -1);
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
        EXPECT_EQ(disc.directory.file_records, nullptr);
    }
}

// The walk reads a directory's contiguous sectors in one run: a sector it
// would never reach (past the entries' end) may lie in that run unreadable
// without failing the pass, one it reaches still fails it, and each
// directory sector is read once (the parent's held for when a subdirectory ends).
TEST_F(CollectionTest, DirectorySectorsAreReadInRuns) {
    DiscBuilder builder = DiscBuilder::floppy_1440().file("DIR1\\INNER\\A.TXT", test::text("a"));
    for (int k = 0; k < 20; ++k) builder.file("TWO\\F" + std::to_string(k), {});
    builder.file("LAST.TXT", test::text("last"));
    const std::vector<uint8_t> image = builder.build();
    const std::vector<uint16_t> two = builder.clusters("TWO");
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[1], two[0] + 1);
    const auto sector_of = [&](uint16_t cluster) {
        return static_cast<uint16_t>(builder.first_data_sector() + cluster - 2);
    };
    const uint16_t inner = sector_of(builder.first_cluster("DIR1\\INNER"));
    // Sectors holding no entry the walk reads: the root's last (its entries
    // end in its first), and the cluster after INNER's (A.TXT's data).
    const std::pair<const char*, uint16_t> unread[] = {
        {"root's last sector", static_cast<uint16_t>(builder.root_sector() + 13)},
        {"after a one-cluster directory", static_cast<uint16_t>(inner + 1)},
    };
    for (auto [name, logical] : unread) {
        SCOPED_TRACE(name);
        insert(image).fail_reads(uint64_t{logical} * 512, 512, 0x04);
        EXPECT_EQ(collect(), 1);
        EXPECT_EQ(disc.directory.file_count, 22);
        EXPECT_EQ(disc.directory.directory_count, 3);
        EXPECT_EQ(record_names().back(), "LAST    TXT");
    }
    SCOPED_TRACE("second cluster of TWO");
    insert(image).fail_reads(uint64_t{sector_of(two[1])} * 512, 512, 0x04);
    EXPECT_EQ(collect(), -1);
    EXPECT_EQ(disc.status.last_disc_failure & 0xFF00, 0x0400);

    // Read once each: the root's 14 sectors in one run, TWO's two clusters
    // in one; DIR1's one sector, read alone, is read again when INNER's walk
    // ends. The rest is the boot sector and the two FAT copies the opening
    // reads and compares.
    test::MemoryDrive& drive = insert(image);
    const uint64_t before = drive.bytes_read();
    const int reads_before = drive.reads();
    EXPECT_EQ(collect(), 1);
    const uint64_t directory_sectors = 14 + 1 + 1 + 2 + 1;
    EXPECT_EQ(drive.bytes_read() - before,
              (directory_sectors + 2 * uint64_t{disc.fat.sectors_per_fat} + 1) * 512);
    EXPECT_LE(drive.reads() - reads_before, 5 + 2 * disc.fat.sectors_per_fat + 1);
}

// Damaged trees: every pass ends, and no table is read or written out of
// bounds (the sanitizers watch).
TEST_F(CollectionTest, DamagedTreesEnd) {
    DiscBuilder ancestor = DiscBuilder::floppy_1440().directory("DIR1\\SUB");
    ancestor.raw_entry(
        "DIR1\\SUB", raw_entry("UP         ", directory_attribute, ancestor.first_cluster("DIR1")));
    insert_and_collect(ancestor.build());
    EXPECT_EQ(disc.directory.directory_count, 3);

    // A file of D whose chain runs into D's first cluster takes its flag;
    // an entry of D naming that cluster must still not walk D again.
    DiscBuilder rejoin = DiscBuilder::floppy_1440().file("D\\F.TXT", test::text("f"));
    uint16_t d = rejoin.first_cluster("D");
    rejoin.fat_entry(rejoin.first_cluster("D\\F.TXT"), d)
        .raw_entry("D", raw_entry("X          ", directory_attribute, d));
    insert_and_collect(rejoin.build());
    EXPECT_EQ(disc.directory.directory_count, 2);
    EXPECT_EQ(disc.directory.file_count, 1);

    // A subdirectory whose FAT chain loops, and a file that runs into it.
    DiscBuilder looping = DiscBuilder::floppy_1440();
    for (int k = 0; k < 40; ++k) looping.file("L\\F" + std::to_string(k), {});
    std::vector<uint16_t> l = looping.clusters("L");
    ASSERT_EQ(l.size(), 3u);
    looping.fat_entry(l[2], l[0]).file("K.TXT", test::text("k"), {60}).fat_entry(60, l[1]);
    insert_and_collect(looping.build());
    EXPECT_EQ(disc.directory.file_count, 41);
    EXPECT_EQ(owner(l[0]), "K       TXT");
    // The map now loops through L's clusters: a search in L still ends.
    char path[] = "L\\NOPE";
    EXPECT_EQ(find_file(path), 0);
}

TEST_F(CollectionTest, ThousandsOfNestedDirectoriesEnd) {
    // D at cluster 2 holds D at cluster 3, and so on; then a file in the root.
    constexpr uint16_t depth = 20000;
    DiscBuilder builder = DiscBuilder::fat16(30000, 1);
    builder.directory("D", {2}).file("LAST.TXT", test::text("z"), {depth + 10});
    for (uint16_t c = 2; c < 2 + depth; ++c) builder.fat_entry(c, 0xFFFF);
    std::vector<uint8_t> image = builder.build();
    for (uint16_t c = 2; c + 1 < 2 + depth; ++c) {
        std::vector<uint8_t> entry = raw_entry("D          ", directory_attribute, c + 1);
        size_t slot = c == 2 ? 2 : 0;  // after "." and ".." in the first
        size_t offset = (size_t{builder.first_data_sector()} + c - 2) * 512 + slot * 32;
        std::memcpy(image.data() + offset, entry.data(), entry.size());
    }
    insert_and_collect(image);
    EXPECT_EQ(disc.directory.directory_count, depth);
    EXPECT_EQ(disc.directory.file_count, 1);
    EXPECT_EQ(owner(depth + 1), "D          ");
    EXPECT_EQ(owner(depth + 10), "LAST    TXT");
}

}  // namespace
