// The demo discs made by the build: sound FAT volumes by the host's own
// checker, the files the README and the end-to-end tests rely on, the
// fragmented rescue files, the partition table and the non-DOS disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "demo/host_tools.h"
#include "state/directory_entry.h"

namespace test {
namespace {

const std::string demo_dir = MORVANE_DEMO_DIR;
// In bytes: 63 sectors of 512 make 32256, where the volume starts inside harddisc.img. The
// partition table test checks that the image agrees; the floppies start at 0.
constexpr uint64_t partition_offset = 63 * 512;

std::string demo(const std::string& name) {
    return demo_dir + "/" + name;
}

// Little-endian: the bytes 55 AA read as AA55h. There is no range check, so the caller must make
// sure that at + 1 lies inside the vector.
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}
// The high word is widened before the shift; as a plain int, a word of 8000h or more would not fit
// once shifted by 16.
uint32_t long_at(const std::vector<uint8_t>& b, size_t at) {
    return word_at(b, at) | (uint32_t{word_at(b, at + 2)} << 16);
}

// "::" is the mtools name for the image given with -i. Only the output is returned, so a failed
// run shows up as missing text in the caller's comparison.
std::string mtype(const std::string& image, uint64_t offset, const std::string& path) {
    return run_tool("mtype -i " + mtools_image(demo(image), offset) + " " + quoted("::" + path))
        .output;
}

TEST(DemoDiscs, EveryFatVolumePassesTheChecker) {
    const struct {
        const char* image;
        uint64_t offset;
    } cases[] = {{"floppy144.img", 0}, {"floppy360.img", 0}, {"harddisc.img", partition_offset}};
    for (const auto& c : cases) {
        // The offset makes the checker look at the volume inside a partitioned image. A good
        // status is not enough: the run must be quiet too, and its output is printed if it is not.
        CheckResult r = check_fat(read_bytes(demo(c.image)), c.offset);
        EXPECT_EQ(r.status, 0) << c.image << "\n" << r.output;
        EXPECT_TRUE(r.quiet) << c.image << "\n" << r.output;
    }
}

TEST(DemoDiscs, FilesReadBackWithTheirKnownText) {
    const struct {
        const char* image;
        uint64_t offset;
        const char* path;
        // A phrase that must occur somewhere in the file. STORY.TXT is listed twice, with its
        // opening and its ending, so the chain must be readable to its end.
        const char* text;
    } cases[] = {
        {"floppy144.img", 0, "README.TXT", "Welcome to the demo floppy"},
        {"floppy144.img", 0, "DOCS/LETTERS/2024/MARCH.TXT", "This is the letter for MARCH 2024."},
        {"floppy144.img", 0, "DOCS/LETTERS/2023/DECEMBER.TXT", "letter for DECEMBER 2023."},
        {"floppy144.img", 0, "CATALOG/ITEM20.TXT", "Catalogue item 20"},
        {"floppy144.img", 0, "RESCUE/STORY.TXT", "Once upon a time"},
        {"floppy144.img", 0, "RESCUE/STORY.TXT", "THE END OF THE STORY."},
        {"floppy360.img", 0, "README.TXT", "Welcome to the 360 KB demo floppy."},
        {"floppy360.img", 0, "GAMES/CHESS.TXT", "Chess openings"},
        {"harddisc.img", partition_offset, "README.TXT", "Welcome to the demo hard disc"},
        {"harddisc.img", partition_offset, "ARCHIVE/HAYSTACK.TXT", "NEEDLE-IN-THE-HAYSTACK"},
        {"harddisc.img", partition_offset, "ARCHIVE/SCATTER.TXT", "END OF SCATTER.TXT"},
        {"harddisc.img", partition_offset, "LIBRARY/SHELF20/BOOK050.TXT", "Book 50 of shelf 20"},
        {"harddisc.img", partition_offset,
         "DEEP/LEVEL1/LEVEL2/LEVEL3/LEVEL4/LEVEL5/LEVEL6/BOTTOM.TXT",
         "You reached the bottom of the deep directory."},
    };
    for (const auto& c : cases)
        EXPECT_NE(mtype(c.image, c.offset, c.path).find(c.text), std::string::npos)
            << c.image << " " << c.path;
}

TEST(DemoDiscs, VolumeLabelsAreSeen) {
    const struct {
        const char* image;
        uint64_t offset;
        const char* label;
    } cases[] = {{"floppy144.img", 0, "DEMO FLOPPY"},
                 {"floppy360.img", 0, "DEMO 360"},
                 {"harddisc.img", partition_offset, "DEMO DISC"}};
    // Matches the start of the label only, so whatever follows it on the line does not matter.
    for (const auto& c : cases)
        EXPECT_NE(run_tool("mdir -i " + mtools_image(demo(c.image), c.offset) + " ::")
                      .output.find(std::string("Volume in drive : is ") + c.label),
                  std::string::npos)
            << c.image;
}

// Each cluster of a rescue file opens with its page header, so reading the
// chain in order gives the pages in order; and the chain has several runs.
TEST(DemoDiscs, RescueFilesAreFragmentedAndPagedByCluster) {
    const struct {
        const char* image;
        uint64_t offset;
        const char* path;
        const char* word;
        // The pages expected and the size of a cluster on that volume, which is also the distance
        // between two page headers.
        size_t pages, cluster_bytes;
    } cases[] = {{"floppy144.img", 0, "RESCUE/STORY.TXT", "Page", 11, 512},
                 {"harddisc.img", partition_offset, "ARCHIVE/SCATTER.TXT", "Block", 14, 2048}};
    for (const auto& c : cases) {
        std::string chain = run_tool("mshowfat -i " + mtools_image(demo(c.image), c.offset) + " " +
                                     quoted(std::string("::") + c.path))
                                .output;
        // mshowfat prints a run of adjacent clusters between angle brackets, so counting '<'
        // counts the fragments.
        EXPECT_GE(std::count(chain.begin(), chain.end(), '<'), 3) << chain;
        std::string content = mtype(c.image, c.offset, c.path);
        // The last header must start inside the text: for STORY.TXT that is past 10 * 512 = 5120
        // bytes. The test stops here if it does not, because compare throws for a position beyond
        // the end.
        ASSERT_GT(content.size(), (c.pages - 1) * c.cluster_bytes) << c.path;
        for (size_t p = 1; p <= c.pages; ++p) {
            char head[40];
            // Gives for example "[Page 03 of 11]", which must stand at byte 2 * 512 = 1024.
            std::snprintf(head, sizeof head, "[%s %02zu of %02zu]", c.word, p, c.pages);
            EXPECT_EQ(content.compare((p - 1) * c.cluster_bytes, std::strlen(head), head), 0)
                << c.path << " " << head;
        }
    }
}

TEST(DemoDiscs, FloppyKeepsADeletedNoteAndATwoClusterDirectory) {
    const std::vector<uint8_t> disc = read_bytes(demo("floppy144.img"));
    // 2880 sectors of 512 bytes. Stopping on a wrong size keeps the fixed offsets below inside the
    // vector.
    ASSERT_EQ(disc.size(), 1474560u);
    // Root directory at logical sector 19, data area (cluster 2) at 33.
    bool found = false;
    // Sectors 19 to 32 hold 14 * 512 / 32 = 224 entries of 32 bytes.
    for (size_t at = 19 * 512; at < 33 * 512; at += 32) {
        // Deleting a file overwrites the first character of its name with the mark, so the
        // remaining 10 of the 11 characters are compared from the second byte on.
        if (disc[at] != entry_deleted || std::memcmp(&disc[at + 1], "LDNOTE TXT", 10) != 0)
            continue;
        found = true;
        // The entry still names its first cluster after the deletion, and this is the one link
        // left to the data.
        uint16_t cluster = word_at(disc, at + entry_first_cluster);
        const char note[] = "This note was deleted, but its data is still on the disc.";
        // Clusters are one sector long here and start at 2, so cluster 5 would be sector 33 + 5 -
        // 2 = 36, byte 18432. The length leaves out the closing zero of the string.
        EXPECT_EQ(std::memcmp(&disc[(33 + cluster - 2) * 512], note, sizeof note - 1), 0);
        // The first FAT follows the boot sector, at byte 512, and is 9 sectors long. A 12-bit
        // entry of 0 marks a free cluster.
        EXPECT_EQ(fat_entry_in(&disc[512], 9 * 512, cluster, FatWidth::bits_12), 0u)
            << "its cluster is free again";
    }
    EXPECT_TRUE(found);
    std::string chain =
        run_tool("mshowfat -i " + mtools_image(demo("floppy144.img")) + " ::CATALOG").output;
    // Two brackets mean two separate runs. The 20 files with "." and ".." take 22 * 32 = 704
    // bytes, more than one cluster of 512.
    EXPECT_EQ(std::count(chain.begin(), chain.end(), '<'), 2) << chain;
    std::string listing =
        run_tool("mdir -b -i " + mtools_image(demo("floppy144.img")) + " ::CATALOG").output;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 20) << listing;
}

TEST(DemoDiscs, HardDiscHoldsThousandsOfFilesInHundredsOfDirectories) {
    ToolRun r =
        run_tool("mdir -/ -b -i " + mtools_image(demo("harddisc.img"), partition_offset) + " ::");
    ASSERT_EQ(r.status, 0) << r.output;
    size_t files = 0, directories = 0, deepest = 0, start = 0;
    // Takes the listing line by line; text after the last newline would not be counted.
    for (size_t end; (end = r.output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = r.output.substr(start, end - start);
        (line.back() == '/' ? directories : files) += 1;
        // Depth is the number of slashes, so "::/A/B.TXT" counts 2. A directory's line ends in a
        // slash, which is how the line above tells it from a file.
        deepest = std::max<size_t>(deepest, std::count(line.begin(), line.end(), '/'));
    }
    EXPECT_GE(files, 3000u);
    EXPECT_GE(directories, 200u);
    EXPECT_GE(deepest, 6u);
}

TEST(DemoDiscs, HardDiscPartitionTableDescribesTheVolume) {
    const std::vector<uint8_t> disc = read_bytes(demo("harddisc.img"));
    // The partition's boot sector must lie inside the image before its fields are read at fixed
    // offsets.
    ASSERT_GT(disc.size(), partition_offset + 512);
    EXPECT_EQ(word_at(disc, 510), 0xAA55);
    // The first of four 16-byte entries: 446 + 4 * 16 = 510, where the signature begins.
    const size_t e = 0x1BE;
    EXPECT_EQ(disc[e], 0x80);
    EXPECT_TRUE(disc[e + 4] == 0x04 || disc[e + 4] == 0x06);
    const uint32_t start = long_at(disc, e + 8), count = long_at(disc, e + 12);
    EXPECT_EQ(start * 512, partition_offset);
    // Widened to 64 bits so that the product cannot overflow. The image may be longer than the
    // partition, but not shorter.
    EXPECT_GE(disc.size(), (uint64_t{start} + count) * 512);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(disc[e + i * 16 + 4], 0) << "one partition only";

    const size_t boot = partition_offset;
    const uint32_t spt = word_at(disc, boot + 0x18), heads = word_at(disc, boot + 0x1A);
    // The 16-bit total is in use, so the volume has fewer than 65536 sectors.
    EXPECT_EQ(word_at(disc, boot + 0x13), count);
    EXPECT_EQ(long_at(disc, boot + 0x1C), start) << "hidden sectors";
    EXPECT_EQ(word_at(disc, boot + 0x0E), 1) << "the first FAT follows the boot sector";
    // At most 127 sectors pass, as 128 * 512 = 65536 is one byte too many.
    EXPECT_LE(uint32_t{word_at(disc, boot + 0x16)} * 512, 65535u) << "FAT fits 64 KB";
    EXPECT_EQ(count % (spt * heads), 0u) << "whole cylinders";
    // Checks both ends of the partition, whose positions are also stored as head, sector and
    // cylinder. The end is the last sector inside it, hence the - 1.
    for (auto [at, lba] : {std::pair<size_t, uint32_t>{e + 1, start}, {e + 5, start + count - 1}}) {
        // The top two bits of the cylinder sit in bits 6 and 7 of the sector byte, and the shift
        // moves them to bits 8 and 9. The bytes 41h 05h give cylinder 256 + 5 = 261, sector 1.
        uint32_t cylinder = disc[at + 2] | ((disc[at + 1] & 0xC0) << 2);
        // Heads and cylinders count from 0 but sectors from 1. With 63 sectors per track, cylinder
        // 0, head 1, sector 1 gives 63 + 1 - 1 = 63.
        uint32_t chs = (cylinder * heads + disc[at]) * spt + (disc[at + 1] & 0x3F) - 1;
        EXPECT_EQ(chs, lba);
    }
}

TEST(DemoDiscs, NeedleIsUniqueAndInTheLastClusters) {
    const std::vector<uint8_t> disc = read_bytes(demo("harddisc.img"));
    const std::string needle = "NEEDLE-IN-THE-HAYSTACK";
    std::vector<size_t> hits;
    // Goes on one byte past each hit, so a second copy anywhere in the image, even outside the
    // file, would be found.
    for (auto it = disc.begin();
         (it = std::search(it, disc.end(), needle.begin(), needle.end())) != disc.end(); ++it)
        hits.push_back(it - disc.begin());
    ASSERT_EQ(hits.size(), 1u);
    // The last 16 KB are 8 clusters of 2048 bytes, so a search from the start has to cross nearly
    // the whole disc.
    EXPECT_GT(hits[0], disc.size() - 16 * 1024);
}

TEST(DemoDiscs, NonDosDiscHasLabelledSectorsAndNoBootSector) {
    const std::vector<uint8_t> disc = read_bytes(demo("nondos.img"));
    ASSERT_EQ(disc.size(), 40u * 16 * 256);
    for (int track = 0; track < 40; ++track)
        for (int sector = 0; sector < 16; ++sector) {
            char head[32];
            // Numbers are in hex: track 10, sector 3 reads "TRACK 0A SECTOR 03" and stands at (10
            // * 16 + 3) * 256 = 41728. The length n leaves out the closing zero.
            int n = std::snprintf(head, sizeof head, "TRACK %02X SECTOR %02X", track, sector);
            EXPECT_EQ(std::memcmp(&disc[(track * 16 + sector) * 256], head, n), 0) << head;
        }
    // Where DOS keeps the sector size, this disc has the letters "CT" of its first label, which
    // read as 5443h. That matches none of the sizes below, so the disc cannot pass for a DOS one.
    const uint16_t size_field = word_at(disc, 0x0B);
    for (uint16_t dos_size : {128, 256, 512, 1024}) EXPECT_NE(size_field, dos_size);
    EXPECT_NE(check_fat(disc).status, 0);
}

TEST(DemoDiscs, MakerRepeatsItsOutputExactly) {
    TempFolder folder;
    // An empty name gives the folder itself, which the maker takes as the place for its images.
    ToolRun r = run_tool(quoted(MAKE_DEMO_DISCS) + " " + quoted(folder.file("")));
    ASSERT_EQ(r.status, 0) << r.output;
    // Compares whole images with those the build made earlier, so anything that varies between
    // runs, such as the current time in a directory entry, would fail here.
    for (const char* name : {"floppy144.img", "floppy360.img", "harddisc.img", "nondos.img"})
        EXPECT_TRUE(read_bytes(folder.file(name)) == read_bytes(demo(name))) << name;
}

}  // namespace
}  // namespace test
