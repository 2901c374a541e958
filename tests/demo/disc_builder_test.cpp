// The in-memory disc builder that every scenario test stands on: its layout
// figures, images the host's checker accepts and whose files mtools reads
// back, cluster allocation, overrides, and the requests it refuses.
#include "support/disc_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "demo/host_tools.h"
#include "state/fat_entry.h"

namespace test {
namespace {

// Tests the builder by turning a disc's layout figures into byte offsets and reading words, FAT
// entries and cluster contents straight from the image. Each test describes a disc through builder
// calls, then checks what the builder reports, the bytes that build() returns, or both. The
// read-back test also hands the image to fsck.fat and mtools through temporary files. The order of
// the describing calls matters, since automatic allocation takes clusters that earlier calls left
// free. Requests that cannot be met must throw from the describing call itself, before any
// build().
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// FAT entry `cluster` of FAT copy `copy`, decoded from the image bytes.
uint16_t fat_in_image(const DiscBuilder& d, const std::vector<uint8_t>& image, int copy,
                      uint16_t cluster) {
    const DiscLayout& l = d.layout();
    // The FAT copies lie back to back, so on the 1.44 MB disc copy 1 starts at sector 1 + 9 = 10,
    // byte 5120.
    size_t base = (d.first_fat_sector() + copy * l.sectors_per_fat) * l.bytes_per_sector;
    const FatWidth width = l.fat16 ? FatWidth::bits_16 : FatWidth::bits_12;
    return static_cast<uint16_t>(
        fat_entry_value(&image[base + fat_entry_offset(cluster, width)], cluster, width));
}

// Data clusters are numbered from 2, so `cluster` must be at least 2. On the 1.44 MB disc, cluster
// 10 starts at sector 33 + 8 = 41, byte 20992.
size_t cluster_offset(const DiscBuilder& d, uint16_t cluster) {
    const DiscLayout& l = d.layout();
    return (d.first_data_sector() + (cluster - 2) * l.sectors_per_cluster) * l.bytes_per_sector;
}

std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> v(length);
    // i * 7 alone repeats every 256 bytes, which would make all sectors equal and hide swapped
    // clusters. The i / 251 term shifts them apart: byte 0 is seed, byte 512 is seed + 2.
    for (size_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return v;
}

TEST(DiscBuilder, LayoutFiguresMatchTheKnownDiscs) {
    // On the 1.44 MB disc the root follows the boot sector and two FATs of 9 sectors, 1 + 18 = 19.
    // The limit is one past the last cluster: 2880 - 33 = 2847 clusters, numbered 2 to 2848.
    const struct {
        const char* name;
        DiscBuilder disc;
        uint16_t root, data, limit, sectors_per_fat;
        bool fat16;
    } cases[] = {
        {"360 KB", DiscBuilder::floppy_360(), 5, 12, 356, 2, false},
        {"1.44 MB", DiscBuilder::floppy_1440(), 19, 33, 2849, 9, false},
        {"41,600 sectors", DiscBuilder::fat16(41600, 4), 83, 115, 10360, 41, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.disc.first_fat_sector(), 1);
        EXPECT_EQ(c.disc.root_sector(), c.root);
        EXPECT_EQ(c.disc.first_data_sector(), c.data);
        EXPECT_EQ(c.disc.cluster_limit(), c.limit);
        EXPECT_EQ(c.disc.layout().sectors_per_fat, c.sectors_per_fat);
        EXPECT_EQ(c.disc.layout().fat16, c.fat16);
        const std::vector<uint8_t> image = c.disc.build();
        const DiscLayout& l = c.disc.layout();
        // An assertion that stops the test, because the reads below index the image without bounds
        // checks.
        ASSERT_EQ(image.size(), size_t{l.total_sectors} * l.bytes_per_sector);
        EXPECT_EQ(word_at(image, 0x0B), l.bytes_per_sector);
        EXPECT_EQ(image[0x0D], l.sectors_per_cluster);
        EXPECT_EQ(word_at(image, 0x11), l.root_entries);
        EXPECT_EQ(word_at(image, 0x13), l.total_sectors);
        EXPECT_EQ(image[0x15], l.media);
        EXPECT_EQ(word_at(image, 0x16), l.sectors_per_fat);
        EXPECT_EQ(word_at(image, 0x18), l.sectors_per_track);
        EXPECT_EQ(word_at(image, 0x1A), l.heads);
        EXPECT_EQ(word_at(image, 510), 0xAA55);
        // FAT entry 0 repeats the media byte in its low eight bits; the mask drops the filler bits
        // above, whose number depends on the FAT width.
        EXPECT_EQ(fat_in_image(c.disc, image, 0, 0) & 0xFF, l.media);
    }
}

struct Content {
    std::string path;  // '\\' separated, as the builder takes it
    std::vector<uint8_t> data;
};

std::string mtools_path(std::string path) {
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return "::" + path;
}

// Builder images that the checker accepts and whose every file mtools reads
// back byte for byte; fragmented files and grown directories keep the
// clusters the builder reports.
TEST(DiscBuilder, ImagesPassTheCheckerAndReadBack) {
    // With 512-byte clusters, MAY.TXT needs three and leaves the last partly filled, while BIG.BIN
    // fills its three exactly.
    const std::vector<Content> fat12_files = {
        {"README.TXT", text("hello from the builder\r\n")},
        {"DOCS\\LETTERS\\2024\\MAY.TXT", pattern(1300, 1)},
        {"BIG.BIN", pattern(3 * 512, 2)},
    };
    // SCATTER.BIN is 10140 bytes, so its fifth 2048-byte cluster is partly filled. EMPTY.TXT
    // covers a file without data.
    const std::vector<Content> fat16_files = {
        {"A\\B\\C\\D\\DEEP.TXT", text("four levels down")},
        {"SCATTER.BIN", pattern(5 * 2048 - 100, 3)},
        {"EMPTY.TXT", {}},
    };
    const std::vector<Content> small_files = {
        {"ONE.TXT", text("one")},
        {"GAMES\\TWO.DAT", pattern(2500, 4)},
    };
    struct Case {
        const char* name;
        std::function<DiscBuilder()> make;
        std::vector<Content> files;
        // Null when the case has no fragmented file; the chain checks are then skipped and
        // `clusters` stays empty.
        const char* fragmented;
        std::vector<uint16_t> clusters;
        const char* grown;  // a directory that needs two clusters
    };
    const Case cases[] = {
        {"FAT12 1.44 MB",
         [&] {
             DiscBuilder d = DiscBuilder::floppy_1440();
             d.volume_label("BUILT DISC");
             for (const Content& f : fat12_files)
                 if (f.path == "BIG.BIN")
                     d.file(f.path, f.data, {40, 41, 90});
                 else
                     d.file(f.path, f.data);
             // A 512-byte cluster holds 16 directory entries. Fifteen files plus "." and ".." make
             // 17, which forces MANY into a second cluster.
             for (int i = 0; i < 15; ++i) d.file("MANY\\F" + std::to_string(i) + ".TXT", text("x"));
             // Deleting a file that owned a cluster must also free its chain, or the checker would
             // find clusters that no entry refers to.
             d.file("GONE.TXT", text("gone"));
             d.deleted_entry("", "GONE.TXT");
             return d;
         },
         fat12_files,
         "BIG.BIN",
         {40, 41, 90},
         "MANY"},
        {"FAT16 41,600 sectors",
         [&] {
             DiscBuilder d = DiscBuilder::fat16(41600, 4);
             d.directory("LIST");
             for (const Content& f : fat16_files)
                 if (f.path == "SCATTER.BIN")
                     d.file(f.path, f.data, {5000, 300, 301, 9000, 20});
                 else
                     d.file(f.path, f.data);
             // Seventy files plus the two dot entries make 72, more than the 64 that fit in one
             // 2048-byte cluster.
             for (int i = 0; i < 70; ++i) d.file("LIST\\N" + std::to_string(i), pattern(10, i));
             return d;
         },
         fat16_files,
         "SCATTER.BIN",
         {5000, 300, 301, 9000, 20},
         "LIST"},
        {"FAT12 360 KB",
         [&] {
             DiscBuilder d = DiscBuilder::floppy_360();
             for (const Content& f : small_files) d.file(f.path, f.data);
             // GAMES already holds ".", ".." and TWO.DAT, so these bring it to 34 entries, over
             // the 32 of a 1024-byte cluster.
             for (int i = 0; i < 31; ++i) d.file("GAMES\\G" + std::to_string(i), text("g"));
             return d;
         },
         small_files,
         nullptr,
         {},
         "GAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscBuilder disc = c.make();
        const std::vector<uint8_t> image = disc.build();
        CheckResult check = check_fat(image);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_TRUE(check.quiet) << check.output;

        TempFolder folder;
        const std::string path = folder.file("disc.img");
        write_bytes(path, image);
        for (const Content& f : c.files) {
            ToolRun r =
                run_tool("mtype -i " + mtools_image(path) + " " + quoted(mtools_path(f.path)));
            // The string is built from the iterator range, so zero bytes in the pattern are
            // compared too and do not end the text.
            EXPECT_EQ(r.output, std::string(f.data.begin(), f.data.end())) << f.path;
        }
        if (c.fragmented) {
            EXPECT_EQ(disc.clusters(c.fragmented), c.clusters);
            EXPECT_EQ(disc.first_cluster(c.fragmented), c.clusters[0]);
            // Follows the chain in the second FAT copy. For BIG.BIN, entry 40 must hold 41, entry
            // 41 must hold 90, and entry 90 the end mark 0xFFF.
            for (size_t i = 0; i < c.clusters.size(); ++i)
                EXPECT_EQ(fat_in_image(disc, image, 1, c.clusters[i]),
                          i + 1 < c.clusters.size() ? c.clusters[i + 1]
                                                    : (disc.layout().fat16 ? 0xFFFF : 0xFFF));
        }
        const std::vector<uint16_t> grown = disc.clusters(c.grown);
        ASSERT_EQ(grown.size(), 2u);
        std::string chain =
            run_tool("mshowfat -i " + mtools_image(path) + " " + quoted(mtools_path(c.grown)))
                .output;
        // Looks for the second cluster right after a "<", where mshowfat begins a run. This needs
        // the two clusters to be apart, which holds because files added in between took the
        // clusters after the first.
        EXPECT_NE(chain.find("<" + std::to_string(grown[1])), std::string::npos) << chain;
        // "." names the directory itself and ".." its parent, the root (0).
        const size_t at = cluster_offset(disc, grown[0]);
        EXPECT_EQ(std::memcmp(&image[at], ".          ", 11), 0);
        EXPECT_EQ(word_at(image, at + 26), grown[0]);
        EXPECT_EQ(std::memcmp(&image[at + 32], "..         ", 11), 0);
        EXPECT_EQ(word_at(image, at + 32 + 26), 0);
    }
}

TEST(DiscBuilder, AutomaticClustersComeFromTheFirstFreeOne) {
    DiscBuilder d = DiscBuilder::floppy_1440();
    // The order is the test: A.BIN takes 2 and 3, DIR takes 4, and GIVEN.BIN claims 8 and 9 before
    // B.BIN is placed. B.BIN must therefore fill 5 to 7 and jump to 10.
    d.file("A.BIN", pattern(2 * 512, 0))
        .directory("DIR")
        .file("GIVEN.BIN", pattern(2 * 512, 1), {8, 9})
        .file("B.BIN", pattern(6 * 512, 2));
    EXPECT_EQ(d.clusters("A.BIN"), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(d.clusters("DIR"), (std::vector<uint16_t>{4}));
    EXPECT_EQ(d.clusters("B.BIN"), (std::vector<uint16_t>{5, 6, 7, 10, 11, 12}));
    // An unknown path yields 0, which can't be mistaken for a data cluster.
    EXPECT_EQ(d.first_cluster("DIR\\NONE.TXT"), 0);
    const std::vector<uint8_t> image = d.build();
    // Cluster 10 is the fourth of B.BIN, so it must hold the file's bytes from 1536 on, although
    // clusters 8 and 9 lie between.
    EXPECT_EQ(std::memcmp(&image[cluster_offset(d, 10)], &pattern(6 * 512, 2)[3 * 512], 512), 0);
}

TEST(DiscBuilder, OverridesAndEntriesLandWhereAsked) {
    const struct {
        const char* name;
        DiscBuilder disc;
        uint16_t cluster, value;
    } fat_cases[] = {
        {"12-bit even", DiscBuilder::floppy_1440(), 6, 0x123},
        {"12-bit odd", DiscBuilder::floppy_1440(), 7, 0xABC},
        {"16-bit", DiscBuilder::fat16(41600, 4), 7, 0xBEEF},
    };
    for (const auto& c : fat_cases) {
        SCOPED_TRACE(c.name);
        DiscBuilder d = c.disc;
        // Nine clusters, 2 to 10, put the overridden entry in mid-chain, with a linked neighbour
        // on either side.
        d.file("CHAIN.BIN", pattern(9 * d.layout().sectors_per_cluster * 512, 5));
        d.fat_entry(c.cluster, c.value);
        const std::vector<uint8_t> image = d.build();
        for (int copy = 0; copy < 2; ++copy) {
            EXPECT_EQ(fat_in_image(d, image, copy, c.cluster), c.value);
            // Two 12-bit entries share a byte, so a careless write would damage a neighbour.
            // Entries 6 and 7 meet in FAT byte 10: with 0x123 in entry 6 and 8 in entry 7, it
            // holds 0x81.
            EXPECT_EQ(fat_in_image(d, image, copy, c.cluster - 1), c.cluster);
            EXPECT_EQ(fat_in_image(d, image, copy, c.cluster + 1), c.cluster + 2);
        }
    }

    DiscBuilder d = DiscBuilder::floppy_1440();
    std::vector<uint8_t> raw(32, 0);
    std::memcpy(raw.data(), "RAW     BIN", 11);
    raw[26] = 0x34;
    raw[27] = 0x12;
    d.file("KEEP.TXT", text("kept")).file("DROP.TXT", text("dropped data"));
    // Deleting DROP.TXT marks its existing entry, whereas NEVER.TXT has none and gets a new one.
    // The root then reads KEEP, DROP, NEVER, RAW, at 32 bytes each.
    d.deleted_entry("", "DROP.TXT").deleted_entry("", "NEVER.TXT").raw_entry("", raw);
    const std::vector<uint8_t> full = d.build();
    // Works on a copy, so `d` keeps its own settings for the checks below. The false boot values
    // change only the boot sector; the size cut is given in bytes.
    const std::vector<uint8_t> cut =
        DiscBuilder(d).boot_byte(0x0D, 0).boot_word(0x0B, 2048).image_size(4096).build();
    ASSERT_EQ(cut.size(), 4096u);
    EXPECT_EQ(cut[0x0D], 0);
    EXPECT_EQ(word_at(cut, 0x0B), 2048);
    EXPECT_EQ(DiscBuilder(d).image_size(1474560 + 512).build().size(), 1474560u + 512);

    const size_t root = d.root_sector() * 512;
    EXPECT_EQ(std::memcmp(&full[root], "KEEP    TXT", 11), 0);
    // The deletion mark replaces the first letter of the name, so the comparison starts at the
    // second.
    EXPECT_EQ(full[root + 32], 0xE5);
    EXPECT_EQ(std::memcmp(&full[root + 33], "ROP    TXT", 10), 0);
    EXPECT_EQ(
        std::memcmp(&full[cluster_offset(d, d.first_cluster("DROP.TXT"))], "dropped data", 12), 0)
        << "a deleted file's data stays";
    EXPECT_EQ(fat_in_image(d, full, 0, d.first_cluster("DROP.TXT")), 0);
    EXPECT_EQ(full[root + 64], 0xE5);
    EXPECT_EQ(std::memcmp(&full[root + 65], "EVER   TXT", 10), 0);
    EXPECT_EQ(std::memcmp(&full[root + 96], raw.data(), 32), 0);
    EXPECT_EQ(full[root + 128], 0) << "end of the directory";
}

TEST(DiscBuilder, RefusesWhatTheLayoutCannotHold) {
    // The numbers sit just past each bound: 513 bytes need a second 512-byte cluster, and 2848
    // clusters are one more than the 2847 the floppy has.
    const struct {
        const char* name;
        std::function<void(DiscBuilder&)> step;
    } cases[] = {
        {"name too long", [](DiscBuilder& d) { d.file("TOOLONGNAME.TXT", text("x")); }},
        {"extension too long", [](DiscBuilder& d) { d.file("A.TEXT", text("x")); }},
        {"duplicate", [](DiscBuilder& d) { d.file("A.TXT", text("x")).file("A.TXT", text("y")); }},
        {"file used as directory",
         [](DiscBuilder& d) { d.file("A.TXT", text("x")).file("A.TXT\\B.TXT", text("y")); }},
        {"cluster taken",
         [](DiscBuilder& d) { d.file("A.TXT", text("x"), {9}).file("B.TXT", text("y"), {9}); }},
        {"cluster past the disc",
         [](DiscBuilder& d) { d.file("A.TXT", text("x"), {d.cluster_limit()}); }},
        {"too few clusters given", [](DiscBuilder& d) { d.file("A.BIN", pattern(513, 0), {5}); }},
        {"disc full", [](DiscBuilder& d) { d.file("A.BIN", pattern(2848 * 512, 0)); }},
        {"root full",
         [](DiscBuilder& d) {
             // The root has 14 sectors of 16 entries, 224 in all, and this loop asks for 225. The
             // files are empty, so the disc can't run out of clusters first.
             for (int i = 0; i <= 224; ++i) d.file("F" + std::to_string(i), {});
         }},
    };
    for (const auto& c : cases) {
        DiscBuilder d = DiscBuilder::floppy_1440();
        EXPECT_THROW(c.step(d), std::invalid_argument) << c.name;
    }
}

}  // namespace
}  // namespace test
