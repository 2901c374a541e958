// Volumes above 65,535 sectors as mkfs.fat makes them, FAT16 and FAT32, with
// the files under test past sector 65,535 (and on FAT32 past cluster
// 65,535): the named-file jump lands on the bytes grep finds, the cluster
// steps follow mshowfat's chains, a write changes exactly the byte edited
// and leaves the volume clean for fsck.fat.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "disc/sector_access.h"
#include "platform/memory.h"
#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "volume_fixture.h"

namespace test {
namespace {

struct Volume {
    const char* name;
    const char* format;  // mkfs.fat options
    uint32_t kilobytes;
    VolumeKind kind;
    uint64_t files_from = 0;  // no file data before this byte (past the FATs)
};

const Volume volumes[] = {
    {"FAT16 of 200 MB", "-F 16", 204800, VolumeKind::fat16},
    {"FAT16 near 2 GB", "-F 16", 2000000, VolumeKind::fat16},
    // Clusters of one sector, so that the files lie past cluster 65,535.
    {"FAT32 of 300 MB", "-F 32 -s 1", 307200, VolumeKind::fat32},
    {"FAT32 of 8 GB", "-F 32", 8388608, VolumeKind::fat32},
    // A FAT of 40 MB, read through the cache of FAT sectors, not held whole.
    {"FAT32 of 5 GB in sectors", "-F 32 -s 1", 5242880, VolumeKind::fat32, 64u << 20},
};

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The cluster field of the wide status rows.
std::string cluster_field(const Volume& v, uint32_t cluster) {
    return "Cluster: " + hex(cluster, v.kind == VolumeKind::fat32 ? 7 : 4);
}

class LargeVolume : public ::testing::TestWithParam<Volume> {
  protected:
    void SetUp() override {
        const Volume& v = GetParam();
        image_ = folder_.file("disc.img");
        std::string make = "mkfs.fat -C " + std::string(v.format) + " disc.img " +
                           std::to_string(v.kilobytes) + " >/dev/null && " +
                           fill_script(image_, marker_);
        CommandRun made = folder_.shell(make);
        ASSERT_EQ(made.status, 0) << made.output;
        deep_offset_ = grep_offset(folder_, image_, marker_, v.files_from);
        ASSERT_GT(deep_offset_, 65535 * 512);
    }

    VolumeFolder folder_;
    std::string image_;
    const std::string marker_ = "deep-marker";
    int64_t deep_offset_ = -1;
};

TEST_P(LargeVolume, NamedFileLandsOnItsBytesAndTheChainFollowsTheFat) {
    const Volume& v = GetParam();
    const std::vector<uint32_t> chain = fat_chain(folder_, image_, "::SUB/BIG.BIN");
    ASSERT_GE(chain.size(), 2u);
    const uint32_t deep_sector = static_cast<uint32_t>(deep_offset_ / 512);
    Scenario s;
    s.map_image_file(0, image_);
    const uint32_t total = boot_sector_total(folder_, image_);
    ASSERT_GT(total, v.kilobytes * 2 - 2048);
    s.key('A').checkpoint([&v, total](Scenario&) {
        EXPECT_EQ(disc.geometry.wide, 1);
        EXPECT_EQ(disc.fat.kind, v.kind);
        EXPECT_EQ(disc.geometry.logical_sectors, total);
    });
    s.key(key_ctrl_f).line("SUB\\DEEP.TXT").checkpoint([&](Scenario& s) {
        EXPECT_EQ(logical_sector_of_position(), deep_sector);
        EXPECT_NE(s.row(1).find("Logical sector: " + hex(deep_sector, 8)), std::string::npos)
            << s.row(1);
        EXPECT_NE(s.row(2).find("Filename: DEEP    .TXT"), std::string::npos) << s.row(2);
        EXPECT_EQ(s.text(3, 55, 11), marker_);
    });
    s.key(key_ctrl_f).line("SUB\\BIG.BIN");
    for (size_t k = 0; k < chain.size(); ++k) {
        if (k > 0) s.key('>');
        s.checkpoint([&, k](Scenario& s) {
            EXPECT_EQ(s.row(2).substr(0, 9 + (v.kind == VolumeKind::fat32 ? 7 : 4)),
                      cluster_field(v, chain[k]))
                << k;
        });
    }
    for (size_t k = chain.size() - 1; k > 0; --k) s.key('<');
    s.checkpoint([&](Scenario& s) {
        EXPECT_NE(s.row(2).find(cluster_field(v, chain[0]) + "  Filename: BIG     .BIN"),
                  std::string::npos)
            << s.row(2);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST_P(LargeVolume, AWriteChangesExactlyTheByteEdited) {
    ASSERT_EQ(folder_.shell("cp --sparse=always disc.img before.img").status, 0);
    Scenario s;
    s.map_image_file(0, image_);
    s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT").keys("41").extended(scan::alt_w).key('Y');
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    // cmp numbers bytes from 1; nothing past the file's first 64 MB can differ.
    const std::string bytes = std::to_string(deep_offset_ + 67108864);
    CommandRun changed =
        folder_.shell("cmp -l -n " + bytes + " before.img disc.img | awk '{print $1, $2, $3}'");
    EXPECT_EQ(changed.output, std::to_string(deep_offset_ + 1) + " 144 101\n");
    CommandRun text = folder_.shell("mtype -i disc.img ::SUB/DEEP.TXT");
    EXPECT_EQ(text.output, "Aeep-marker and the rest");
    CommandRun check = folder_.shell("fsck.fat -n disc.img");
    EXPECT_EQ(check.status, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Volumes, LargeVolume, ::testing::ValuesIn(volumes),
                         [](const ::testing::TestParamInfo<Volume>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// FAT32 only: the root is a cluster chain, and the cluster prompt takes
// numbers past FFFFh.
TEST(Fat32Volume, RootChainAndClustersPastFFFFh) {
    VolumeFolder folder;
    const std::string image = folder.file("disc.img");
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 1 disc.img 307200 >/dev/null && " +
                         fill_script(image, "fat32-root"))
                  .status,
              0);
    const std::vector<uint32_t> deep = fat_chain(folder, image, "::SUB/DEEP.TXT");
    ASSERT_EQ(deep.size(), 1u);
    ASSERT_GT(deep[0], 0xFFFFu);
    const int64_t offset = grep_offset(folder, image, "fat32-root");
    const uint32_t end = cluster_count(folder, image) + 2;
    Scenario s;
    s.map_image_file(0, image);
    s.key('A').extended(scan::alt_r).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.row(2).substr(0, 44), "Cluster: 0000002  Filename: (root directory)");
        EXPECT_EQ(logical_sector_of_position(), disc.fat.first_data_sector);
        EXPECT_EQ(s.text(3, 55, 8), "SPACER  ");
    });
    // The write question names the sector as the status line does.
    s.extended(scan::alt_w).checkpoint([](Scenario& s) {
        const std::string status = s.row(1);
        const auto field = [&status](const std::string& label) {
            const size_t at = status.find(label) + label.size();
            return status.substr(at, status.find(' ', at) - at);
        };
        const std::string question = "Press Y to write sector " + field("Sector: ") + " track " +
                                     field("Track: ") + " side " + field("Side: ") + ":";
        EXPECT_EQ(s.row(21).substr(0, question.size()), question) << status;
    });
    s.key('n');
    s.extended(scan::alt_c).line("#" + std::to_string(deep[0])).checkpoint([&](Scenario& s) {
        EXPECT_EQ(int64_t{logical_sector_of_position()} * 512, offset);
        EXPECT_NE(s.row(2).find("Filename: DEEP    .TXT"), std::string::npos) << s.row(2);
    });
    // One past the last cluster is refused; a ninth hex digit is a bad number.
    s.extended(scan::alt_c).line("#" + std::to_string(end)).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(22, 0, 16), "No such cluster!");
    });
    // So is the largest number, as FFFF is on the small layout.
    for (const char* typed : {"123456789", "FFFFFFFF", "#4294967295"}) {
        s.line(typed).checkpoint([typed](Scenario& s) {
            EXPECT_EQ(s.text(22, 0, 29), "Bad number - please try again") << typed;
        });
    }
    s.key(key_return).key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// The disc map of a FAT32 volume zoomed to one cell a cluster: the root's
// chain is the root directory, a file past cluster FFFFh is the file on show
// with its seven-digit cluster, and Return lands on its first sector.
TEST(Fat32Volume, MapNamesTheRootChainAndAFilePastFFFFh) {
    constexpr uint8_t code_alt_o = 0x98;
    VolumeFolder folder;
    const std::string image = folder.file("disc.img");
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 1 disc.img 307200 >/dev/null && " +
                         fill_script(image, "fat32-map"))
                  .status,
              0);
    const std::vector<uint32_t> deep = fat_chain(folder, image, "::SUB/DEEP.TXT");
    ASSERT_EQ(deep.size(), 1u);
    ASSERT_GT(deep[0], 0xFFFFu);
    const int64_t offset = grep_offset(folder, image, "fat32-map");
    const auto cursor_character = [](Scenario& t) {
        const Scenario::Cursor cursor = t.hardware_cursor();
        return static_cast<char>(t.character(cursor.row, cursor.column));
    };
    Scenario s;
    s.map_image_file(0, image);
    s.key('A').extended(scan::alt_r).key_code(code_alt_o).keys(std::string(12, '+'));
    s.checkpoint([&](Scenario& t) {
        EXPECT_EQ(t.text(24, 0, 19), "1 cell = 1 cluster ");
        EXPECT_EQ(t.text(23, 0, 31), "cluster 0000002: root directory");
        EXPECT_EQ(cursor_character(t), 'R');
    });
    s.key(key_escape).extended(scan::alt_c).line("#" + std::to_string(deep[0]));
    s.key_code(code_alt_o).keys(std::string(12, '+')).checkpoint([&](Scenario& t) {
        EXPECT_EQ(t.text(23, 0, 25), "cluster " + hex(deep[0], 7) + ": DEEP.TXT");
        EXPECT_EQ(cursor_character(t), '@');
    });
    s.key(key_escape).key(key_return).checkpoint([&](Scenario&) {
        EXPECT_EQ(int64_t{logical_sector_of_position()} * 512, offset);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// A deleted file past cluster FFFFh: ?NAME finds it, and the status line
// names it as the owner of its free first cluster.
TEST(Fat32Volume, DeletedFilePastFFFFhIsFoundAndNamed) {
    VolumeFolder folder;
    const std::string image = folder.file("disc.img");
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 1 disc.img 307200 >/dev/null && " +
                         fill_script(image, "fat32-deleted"))
                  .status,
              0);
    const std::vector<uint32_t> deep = fat_chain(folder, image, "::SUB/DEEP.TXT");
    ASSERT_EQ(deep.size(), 1u);
    ASSERT_GT(deep[0], 0xFFFFu);
    ASSERT_EQ(folder.shell("mdel -i '" + image + "' ::SUB/DEEP.TXT").status, 0);
    Scenario s;
    s.map_image_file(0, image);
    s.key('A').key(key_ctrl_f).line("SUB\\?EEP.TXT").checkpoint([&](Scenario& s) {
        EXPECT_EQ(disc.position.cluster, deep[0]);
        EXPECT_NE(s.row(2).find("Filename: ?EEP    .TXT  (deleted)"), std::string::npos)
            << s.row(2);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// The wide status rows: every field in 80 columns, the mouse fields where
// the numbers are, and the statistics page with the wide values.
TEST(WideStatus, RowsClicksAndStatistics) {
    VolumeFolder folder;
    const std::string image = folder.file("disc.img");
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 1 disc.img 307200 >/dev/null && " +
                         fill_script(image, "wide-status"))
                  .status,
              0);
    const std::vector<uint32_t> big = fat_chain(folder, image, "::SUB/BIG.BIN");
    const uint32_t total = boot_sector_total(folder, image);
    Scenario s;
    s.map_image_file(0, image);
    s.key('A').checkpoint([](Scenario& s) {
        EXPECT_EQ(s.row(1).substr(0, 69),
                  "Drive: A  Side: 0  Track: 00000  Sector: 01  Logical sector: 00000000");
        EXPECT_EQ(s.row(1).find_first_not_of(' ', 69), std::string::npos);
        EXPECT_EQ(s.row(2).substr(0, 16), "Cluster: *******");
    });
    s.click(0, 24, 1).checkpoint(
        [](Scenario&) { EXPECT_EQ(disc.position.side, 1); });  // Track: next
    s.click(0, 50, 1).checkpoint([](Scenario&) {               // Logical sector: next sector
        EXPECT_EQ(disc.position.sector, 2);
    });
    s.key(key_ctrl_f).line("SUB\\BIG.BIN").click(0, 12, 2).checkpoint([&big](Scenario& s) {
        char field[32];
        std::snprintf(field, sizeof field, "Cluster: %07X", big[1]);
        EXPECT_EQ(s.row(2).substr(0, 16), field);
    });
    s.click(0, 30, 2).checkpoint([](Scenario& s) { EXPECT_EQ(s.text(21, 0, 6), "File: "); });
    s.key(key_return);
    s.extended(scan::f1).key(key_return).key(key_return).checkpoint([total](Scenario& s) {
        char line[64];
        std::snprintf(line, sizeof line, "Logical Sectors:     %10u", total);
        EXPECT_TRUE(screen_shows(s, line)) << s.screen();
        // The type under the figures, the blank row before the counts kept.
        EXPECT_EQ(s.text(12, 26, 27), "FAT Type:            FAT32 ");
        EXPECT_EQ(s.row(13), std::string(80, ' '));
    });
    s.key(key_return).key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// A FAT32 volume of too few clusters for its type is opened and the page
// says so; a FAT32 volume whose tables cannot be allocated is refused.
TEST(Fat32Volume, FewClustersShownAndNoMemoryRefused) {
    VolumeFolder folder;
    ASSERT_EQ(folder
                  .shell("mkfs.fat -C -F 32 -s 8 small.img 40000 >/dev/null 2>&1 && "
                         "mkfs.fat -C -F 32 -s 1 large.img 307200 >/dev/null")
                  .status,
              0);
    {
        Scenario s;
        s.map_image_file(0, folder.file("small.img"));
        s.key('A').extended(scan::f1).key(key_return).key(key_return).checkpoint([](Scenario& s) {
            EXPECT_TRUE(screen_shows(s, "FAT Type:            FAT32 (cluster count of a FAT16)\n"))
                << s.screen();
        });
        s.key(key_return).key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
    for (long successes : {0L, 1L, 2L}) {
        SCOPED_TRACE(successes);
        Scenario s;
        s.map_image_file(0, folder.file("large.img"));
        s.key('A').checkpoint([](Scenario& s) {
            EXPECT_TRUE(screen_shows(s, "Out of memory!")) << s.screen();
            EXPECT_TRUE(screen_shows(s, "Disc error - unrecognised format/no disc"));
            EXPECT_EQ(disc.fat.cluster_map, nullptr);
        });
        s.key(key_escape).key(key_return);
        fail_allocations_after(successes);  // the FAT copy, the ClusterMap, the flags
        EXPECT_EQ(s.run({}), 0);
        fail_allocations_after(-1);
    }
}

}  // namespace
}  // namespace test
