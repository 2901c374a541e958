// Paths to files, the named-file jump, the root jump, the status line's
// cluster part and the directory update.
#include "fat/file_navigation.h"

#include <cstring>
#include <string>
#include <vector>

#include "fat_fixture.h"
#include "navigate/position_commands.h"
#include "platform/screen.h"
#include "state/logical_sector.h"
#include "view/status_line.h"

namespace {

using test::DiscBuilder;
using test::Position;
using test::raw_entry;

// Inside the map of a 1.44 MB disc, whose cluster limit is 2849: a first cluster past the map
// would read as not found, and LATE.TXT must be found.
constexpr uint16_t late_cluster = 300;

// Builds the tree the path cases look in. The order of the raw entries matters: DUP.TXT stands
// twice and names the cluster of README first, and LATE.TXT comes after the all-zero entry that
// ends a directory. FAR.TXT and ONE.TXT point at clusters FF0h and 1, outside the data clusters 2
// to 2848.
DiscBuilder path_tree() {
    std::vector<uint8_t> end_mark(32, 0);
    DiscBuilder b = DiscBuilder::floppy_1440();
    b.file("SUBDIR\\FILE.TXT", test::text("file"))
        .file("README", test::text("read me"))
        .file("LONGFILE.NAM", test::text("long"))
        .file("DOCS\\INNER\\X.TXT", test::text("x"))
        .file("EMPTY.TXT", {})
        .file("SUBDIR\\DEL.TXT", test::text("gone"));
    b.deleted_entry("SUBDIR", "DEL.TXT")
        .raw_entry("", raw_entry("DUP     TXT", 0, b.first_cluster("README")))
        .raw_entry("", raw_entry("DUP     TXT", 0, b.first_cluster("LONGFILE.NAM")))
        .raw_entry("", raw_entry("FAR     TXT", 0, 0xFF0))
        .raw_entry("", raw_entry("ONE     TXT", 0, 1))
        .raw_entry("", end_mark)
        .raw_entry("", raw_entry("LATE    TXT", 0, late_cluster));
    return b;
}

class PathTest : public test::FatTest {};

TEST_F(PathTest, PathsFromTheRoot) {
    DiscBuilder b = path_tree();
    insert_and_collect(b.build());
    struct Case {
        const char* path;
        uint16_t cluster;
    };
    // 0 stands for not found, as data clusters begin at 2; EMPTY.TXT, with no cluster at all,
    // gives the same answer. A name takes up to 8 characters and an extension up to 3, and a full
    // name needs no dot, so LONGFILENAM is LONGFILE.NAM.
    const Case cases[] = {
        {"SUBDIR\\FILE.TXT", b.first_cluster("SUBDIR\\FILE.TXT")},
        {"subdir\\File.txt", b.first_cluster("SUBDIR\\FILE.TXT")},
        {"\\SUBDIR\\FILE.TXT", 0},
        {"README", b.first_cluster("README")},
        {"README.", b.first_cluster("README")},
        {"README\\X", 0},  // not a directory
        {"LONGFILE.NAM", b.first_cluster("LONGFILE.NAM")},
        {"LONGFILENAM", b.first_cluster("LONGFILE.NAM")},
        {"LONGFILENAME", 0},  // the E left over is taken for a separator
        {"SUBDIR", b.first_cluster("SUBDIR")},
        {"SUBDIR\\DEL.TXT", 0},
        {"DOCS\\INNER\\X.TXT", b.first_cluster("DOCS\\INNER\\X.TXT")},
        {"DOCS\\INNER\\", 0},
        {"SUBDIR\\.", 0},
        {"SUBDIR\\..", 0},
        {"DUP.TXT", b.first_cluster("README")},  // the first in slot order
        {"EMPTY.TXT", 0},
        {"FAR.TXT", 0},  // first cluster past the map
        {"ONE.TXT", 0},
        {"LATE.TXT", late_cluster},  // slots past the end mark are compared too
        {"NOSUCH.TXT", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char path[82];
        std::strcpy(path, c.path);
        // A position away from the root directory, so that a search that fails must be seen to
        // bring it back.
        disc.position.side = 1;
        disc.position.track = 7;
        disc.position.sector = 3;
        EXPECT_EQ(find_file(path), c.cluster);
        if (c.cluster == 0) {
            EXPECT_EQ(test::position(), (Position{1, 7, 3}));
        }
    }
    // An unreadable directory sector is a name not found.
    test::MemoryDrive& drive = insert(b.build());
    EXPECT_EQ(collect(), 1);
    // The failure is set after the collection, which has to read SUBDIR itself. Clusters are one
    // sector here, so cluster n lies at sector first_data_sector + n - 2; with data from sector
    // 33, cluster 2 is at byte 16896.
    drive.fail_reads(uint64_t{b.first_data_sector() + b.first_cluster("SUBDIR") - 2u} * 512, 512,
                     4);
    char path[] = "SUBDIR\\FILE.TXT";
    EXPECT_EQ(find_file(path), 0);
}

TEST_F(PathTest, NamedFileAsksUntilFoundOrEmpty) {
    DiscBuilder b = path_tree();
    insert_and_collect(b.build());
    int16_t result = -1;
    // The answers are queued before the code runs. The checkpoint between the two names sees the
    // screen after the first one has failed.
    s.line("nosuch.txt");
    s.checkpoint([](test::Scenario& t) {
        EXPECT_EQ(t.text(21, 0, 6), "File: ");
        EXPECT_EQ(t.text(22, 0, 13), "No such file!");
    });
    s.line("docs\\inner\\x.txt");
    ASSERT_EQ(s.run_code([&] { result = go_to_named_file(); }), 0);
    EXPECT_EQ(result, 1);
    // The position is kept before go_to_cluster moves to the expected one. When they agree, the
    // disc still stands on the file for the empty answer below, which must return 0 and move
    // nothing.
    Position found = test::position();
    go_to_cluster(b.first_cluster("DOCS\\INNER\\X.TXT"));
    EXPECT_EQ(found, test::position());

    s.line("");
    ASSERT_EQ(s.run_code([&] { result = go_to_named_file(); }), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::position(), found);
}

TEST_F(PathTest, RootJumpOnlyOnMsDosDiscs) {
    insert_and_collect(DiscBuilder::floppy_360().build());
    go_to_root_directory();
    EXPECT_EQ(test::position(), (Position{0, 0, 6}));
    disc.status.dos_format = 0;
    disc.position.sector = 2;
    go_to_root_directory();
    EXPECT_EQ(test::position(), (Position{0, 0, 2}));
}

class StatusLineTest : public test::FatTest {
  protected:
    // The status line; its cluster part stands after column 40.
    void show_at(uint16_t logical) {
        go_to_logical_sector(logical);
        draw_status_line();
    }
};

TEST_F(StatusLineTest, ClusterAndOwner) {
    // 4 sectors per cluster: the last 3 of 2880 sectors fill no cluster.
    test::DiscLayout layout;
    layout.sectors_per_cluster = 4;
    layout.sectors_per_fat = 3;
    DiscBuilder b(layout);
    // 5000 bytes fill three clusters of 2048, linked 5 -> 3 -> 4, so the owner of cluster 4 is
    // known only through the chain. SUBDIR takes cluster 2.
    b.file("SUBDIR\\FILE.TXT", std::vector<uint8_t>(5000, 'f'), {5, 3, 4});
    insert_and_collect(b.build());
    ASSERT_EQ(disc.fat.first_data_sector, 21);
    ASSERT_EQ(disc.fat.cluster_limit, 716);
    struct Case {
        const char* name;
        uint16_t logical;
        const char* row1;  // columns 41 to 79
        const char* row2;  // trimmed
        uint16_t cluster;
    };
    // Clusters follow from (logical - 21) / 4 + 2: sector 31 gives 4, sector 421 gives 102 = 66h.
    // Sector 2879 gives 716, which equals the cluster limit: the number is shown and stored, but
    // such a cluster has no owner.
    const Case cases[] = {
        {"boot sector", 0, "  Logical sector: 0000  Cluster: ****  ", "", no_cluster},
        {"root directory", 20, "  Logical sector: 0014  Cluster: ****  ", "", no_cluster},
        {"directory", 21, "  Logical sector: 0015  Cluster: 0002  ",
         "Filename: SUBDIR  .     <DIR>", 2},
        {"file, inside its third cluster", 31, "  Logical sector: 001F  Cluster: 0004  ",
         "Filename: FILE    .TXT", 4},
        {"free cluster", 21 + 4 * 100, "  Logical sector: 01A5  Cluster: 0066  ",
         "Filename: --------.---", 0x66},
        {"past the last whole cluster", 2879, "  Logical sector: 0B3F  Cluster: 02CC  ",
         "Filename: --------.---", 716},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_at(c.logical);
        EXPECT_EQ(s.text(1, 41, 39), c.row1);
        std::string row2 = s.row(2);
        // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string is
        // erased and matches an empty row2.
        row2.erase(row2.find_last_not_of(' ') + 1);
        EXPECT_EQ(row2, c.row2);
        EXPECT_EQ(disc.position.cluster, c.cluster);
        EXPECT_EQ(console_cursor, 3);  // row 3, column 0
    }
    // With no tables (a failed collection) the owner is unknown.
    release_directory_copy();
    show_at(21);
    EXPECT_EQ(s.text(2, 0, 22), "Filename: --------.---");
}

class UpdateTest : public test::FatTest {};

TEST_F(UpdateTest, PicksUpAnEditedDirectoryAndStays) {
    DiscBuilder b = DiscBuilder::floppy_1440().file("OLD.TXT", test::text("o"));
    test::MemoryDrive& drive = insert_and_collect(b.build());
    uint16_t cluster = b.first_cluster("OLD.TXT");
    // Overwrites the 11 name bytes of the first root entry on the disc and leaves its first
    // cluster alone. The tables in memory still say OLD until the update reads the directory
    // again.
    std::memcpy(drive.bytes().data() + b.root_sector() * 512, "NEW     TXT", 11);
    go_to_cluster(cluster);
    Position on_file = test::position();
    EXPECT_EQ(owner(cluster), "OLD     TXT");
    int16_t result = 0;
    ASSERT_EQ(s.run_code([&] { result = update_directory_copy(); }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(test::position(), on_file);
    EXPECT_EQ(owner(cluster), "NEW     TXT");
}

TEST_F(UpdateTest, FailuresAreToldAndLeaveNoTables) {
    struct Case {
        const char* name;
        bool unreadable_boot, no_memory;
        const char* message;  // row 21 while the key is awaited
    };
    const Case cases[] = {
        {"boot sector unreadable", true, false, "Disc read error - Sector not found"},
        {"out of memory", false, true, "Out of memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryDrive& drive = insert_and_collect(DiscBuilder::floppy_1440().build());
        if (c.unreadable_boot) drive.fail_reads(0, 512, 0x04);
        if (c.no_memory) fail_allocations_after(0);
        const std::string message = c.message;
        s.checkpoint([message](test::Scenario& t) {
            EXPECT_EQ(t.text(21, 0, static_cast<int>(message.size())), message);
            EXPECT_EQ(t.text(22, 0, 18), "please press a key");
        });
        s.key(0x0D);
        int16_t result = 0;
        ASSERT_EQ(s.run_code([&] { result = update_directory_copy(); }), 0);
        EXPECT_EQ(result, -1);
        // Cluster 2 is a data cluster of this disc while there is a ClusterMap, so false means
        // that the map is gone.
        if (c.no_memory) {
            EXPECT_FALSE(is_data_cluster(2));
        }
        reset_memory_state();
    }
}

TEST_F(UpdateTest, NothingOnAHandDescribedDisc) {
    test::MemoryDrive& drive = insert_and_collect(DiscBuilder::floppy_1440().build());
    disc.status.dos_format = 0;
    // Counted after the collection, so that any read made by the update shows. With dos_format 0
    // it must return 0 without touching the drive.
    int reads = drive.reads();
    EXPECT_EQ(update_directory_copy(), 0);
    EXPECT_EQ(drive.reads(), reads);
}

}  // namespace
