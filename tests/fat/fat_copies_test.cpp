// The count of FAT sectors in which the copies differ, on FAT32 volumes made
// by mkfs.fat whose FATs span many chunks of the comparison: one held in
// memory, one too large to be held (read from the disc for both copies).
// Sectors changed in the second copy at the edges of the chunks must each be
// counted once; an unreadable sector of the copy not in use counts as
// differing, one of the copy in use fails the pass.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fat_fixture.h"

namespace {

namespace fs = std::filesystem;
using test::Scenario;

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class FatCopiesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-fat-copies-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    struct Volume {
        uint32_t fat_sectors;  // of one FAT
        uint32_t last_used;    // the FAT sector of the last cluster's entry
    };
    // A sparse FAT32 volume of `kilobytes` with one sector a cluster.
    static Volume make_volume(const std::string& name, uint64_t kilobytes) {
        const std::string command = "mkfs.fat -C -F 32 -s 1 " + path(name) + " " +
                                    std::to_string(kilobytes) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(path(name), std::ios::binary);
        uint8_t boot[48] = {};
        in.read(reinterpret_cast<char*>(boot), sizeof boot);
        const uint32_t fat_sectors = le32(boot + 0x24);
        const uint32_t clusters = le32(boot + 0x20) - le16(boot + 0x0E) - 2 * fat_sectors;
        return {fat_sectors, (clusters + 1) * 4 / 512};
    }

    // One byte changed in each of `sectors` of the second FAT copy.
    static void change_second_copy(const std::string& name, uint32_t fat_sectors,
                                   const std::vector<uint32_t>& sectors) {
        std::fstream f(path(name), std::ios::in | std::ios::out | std::ios::binary);
        uint8_t boot[16] = {};
        f.read(reinterpret_cast<char*>(boot), sizeof boot);
        const uint64_t second = (uint64_t{le16(boot + 0x0E)} + fat_sectors) * 512;
        for (uint32_t k : sectors) {
            f.seekp(static_cast<std::streamoff>(second + uint64_t{k} * 512 + 300));
            f.put('\x5A');
        }
    }

    static std::string path(const std::string& name) { return folder_ + "/" + name; }
    static inline std::string folder_;
};

TEST_F(FatCopiesTest, DifferingSectorsAtChunkEdgesAreCountedOnce) {
    struct Case {
        const char* image;
        uint64_t kilobytes;
    };
    // 600 MB: a FAT of 2,400 sectors, held; 2.2 GB: one of 8,800, not held.
    const Case cases[] = {{"held.img", 600 * 1024}, {"large.img", 2200 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const Volume v = make_volume(c.image, c.kilobytes);
        change_second_copy(c.image, v.fat_sectors, {0, 511, 512, 1023, 1024, v.last_used});
        Scenario s;
        s.map_image_file(0, path(c.image), true);
        s.keys("A").checkpoint(
            [](Scenario& t) { EXPECT_EQ(trimmed(t.row(21)), "FAT copies differ: 6 sectors"); });
        s.key(0x1B).key(0x0D);
        EXPECT_EQ(s.run({}), 0);
    }
}

class FatCopiesReadTest : public test::FatTest {};

TEST_F(FatCopiesReadTest, UnreadableSectorsOfEitherCopy) {
    test::DiscBuilder builder = test::DiscBuilder::floppy_1440().file("A.TXT", test::text("a"));
    std::vector<uint8_t> image = builder.build();
    image[(1 + 9 + 4) * 512 + 7] ^= 0xFF;  // the second copy's sector 4 differs
    struct Case {
        const char* name;
        uint32_t unreadable;  // logical sector; 0 for none
        int16_t collected;
        uint32_t differing;
    };
    const Case cases[] = {
        {"none unreadable", 0, 1, 1},
        {"a sector of the second copy", 1 + 9 + 2, 1, 2},
        {"the differing sector, unreadable", 1 + 9 + 4, 1, 1},
        {"a sector of the copy in use", 1 + 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryDrive& drive = insert(image);
        if (c.unreadable != 0) drive.fail_reads(uint64_t{c.unreadable} * 512, 512, 0x04);
        EXPECT_EQ(collect(), c.collected);
        if (c.collected == 1) {
            EXPECT_EQ(disc.fat.differing_fat_sectors, c.differing);
        }
    }
}

}  // namespace
