// Volumes of 2,048- and 4,096-byte sectors as mkfs.fat makes them, FAT12,
// FAT16 and FAT32, filled by mcopy: the named-file jump lands on the bytes
// grep finds, the cluster steps follow mshowfat's chains and every cluster
// of every file is named as its owner, Home cycles the 256-byte sections,
// and a write changes exactly the byte edited, leaves the volume clean for
// fsck.fat and is undone by morvane-undo. Then discs of 4 KiB logical
// blocks partitioned by fdisk (GPT and MBR, image files and a loop device),
// whose partitions are opened by number.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "disc/sector_access.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "volume_fixture.h"

namespace test {
namespace {

struct SectorVolume {
    const char* name;
    uint16_t bytes;      // per sector
    const char* format;  // mkfs.fat options
    uint32_t kilobytes;
    VolumeKind kind;
};

const SectorVolume volumes[] = {
    {"FAT12 of 2048-byte sectors", 2048, "-F 12", 8192, VolumeKind::fat12},
    {"FAT16 of 2048-byte sectors", 2048, "-F 16", 65536, VolumeKind::fat16},
    {"FAT32 of 2048-byte sectors", 2048, "-F 32 -s 1", 163840, VolumeKind::fat32},
    {"FAT12 of 4096-byte sectors", 4096, "-F 12", 16384, VolumeKind::fat12},
    {"FAT16 of 4096-byte sectors", 4096, "-F 16", 131072, VolumeKind::fat16},
    {"FAT32 of 4096-byte sectors", 4096, "-F 32 -s 1", 307200, VolumeKind::fat32},
};

// The cluster number the status line shows, read as hexadecimal.
uint32_t shown_cluster(Scenario& s) {
    const std::string rows = s.row(1) + s.row(2);
    const size_t at = rows.find("Cluster: ");
    return at == std::string::npos ? 0 : std::stoul(rows.substr(at + 9, 8), nullptr, 16);
}

class LargeSectors : public ::testing::TestWithParam<SectorVolume> {
  protected:
    void SetUp() override {
        const SectorVolume& v = GetParam();
        image_ = folder_.file("disc.img");
        CommandRun made = folder_.shell("mkfs.fat -C -S " + std::to_string(v.bytes) + " " +
                                        v.format + " disc.img " + std::to_string(v.kilobytes) +
                                        " >/dev/null && " + fill_script(image_, marker_, 0, 20000));
        ASSERT_EQ(made.status, 0) << made.output;
        deep_offset_ = grep_offset(folder_, image_, marker_);
        ASSERT_GT(deep_offset_, 0);
        setenv("MORVANE_JOURNAL", folder_.file("journals").c_str(), 1);
    }
    void TearDown() override { unsetenv("MORVANE_JOURNAL"); }

    VolumeFolder folder_;
    std::string image_;
    const std::string marker_ = "deep-marker";
    int64_t deep_offset_ = -1;
};

TEST_P(LargeSectors, NamedFileChainAndSections) {
    const SectorVolume& v = GetParam();
    const std::vector<uint32_t> chain = fat_chain(folder_, image_, "::SUB/BIG.BIN");
    ASSERT_GE(chain.size(), 2u);
    const uint16_t sections = static_cast<uint16_t>(v.bytes / 256);
    Scenario s;
    s.map_image_file(0, image_);
    s.key('A').checkpoint([&](Scenario& s) {
        EXPECT_EQ(disc.geometry.bytes_per_sector, v.bytes);
        EXPECT_EQ(disc.fat.kind, v.kind);
        EXPECT_EQ(disc.geometry.logical_sectors, boot_sector_total(folder_, image_));
        EXPECT_NE(s.screen().find("SECTION 1 OF " + std::to_string(sections)), std::string::npos);
    });
    s.key(key_ctrl_f).line("SUB\\DEEP.TXT").checkpoint([&](Scenario& s) {
        EXPECT_EQ(int64_t{logical_sector_of_position()} * v.bytes, deep_offset_);
        EXPECT_NE((s.row(1) + s.row(2)).find("Filename: DEEP    .TXT"), std::string::npos)
            << s.row(2);
        EXPECT_EQ(s.text(3, 55, 11), marker_);
    });
    // Home steps through every section and back to the first.
    s.extended(scan::home).checkpoint([&](Scenario& s) {
        EXPECT_NE(s.screen().find("SECTION 2 OF " + std::to_string(sections)), std::string::npos);
        EXPECT_EQ(s.text(3, 0, 4), "0100");
    });
    for (uint16_t k = 1; k < sections; ++k) s.extended(scan::home);
    s.checkpoint([&](Scenario& s) {
        EXPECT_NE(s.screen().find("SECTION 1 OF " + std::to_string(sections)), std::string::npos);
    });
    s.key(key_ctrl_f).line("SUB\\BIG.BIN");
    for (size_t k = 0; k < chain.size(); ++k) {
        if (k > 0) s.key('>');
        s.checkpoint([&, k](Scenario& s) { EXPECT_EQ(shown_cluster(s), chain[k]) << k; });
    }
    // Every cluster of every file, as mshowfat lists them, is owned by that
    // file on the status line.
    const std::pair<const char*, const char*> files[] = {{"::SPACER.BIN", "SPACER  .BIN"},
                                                         {"::SUB", "SUB"},
                                                         {"::SUB/DEEP.TXT", "DEEP    .TXT"},
                                                         {"::SUB/BIG.BIN", "BIG     .BIN"}};
    for (const auto& [path, name] : files) {
        for (uint32_t cluster : fat_chain(folder_, image_, path)) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%X", cluster);
            s.extended(scan::alt_c).line(digits).checkpoint([&, cluster, name](Scenario& s) {
                EXPECT_EQ(shown_cluster(s), cluster);
                EXPECT_NE(status_text(s).find(std::string("Filename: ") + name), std::string::npos)
                    << status_text(s);
            });
        }
    }
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST_P(LargeSectors, AWriteInALaterSectionIsExactAndUndone) {
    const SectorVolume& v = GetParam();
    ASSERT_EQ(folder_.shell("cp --sparse=always disc.img before.img").status, 0);
    // The last section of DEEP.TXT's first sector: zeros after the text.
    const int64_t edited = deep_offset_ + v.bytes - 256;
    {
        // The scenario's drives hold the image until it ends.
        Scenario s;
        s.map_image_file(0, image_);
        s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT");
        for (int k = 1; k < v.bytes / 256; ++k) s.extended(scan::home);
        s.keys("41").extended(scan::alt_w).key('Y');
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
    CommandRun changed = folder_.shell("cmp -l before.img disc.img | awk '{print $1, $2, $3}'");
    EXPECT_EQ(changed.output, std::to_string(edited + 1) + " 0 101\n");
    CommandRun check = folder_.shell("fsck.fat -n disc.img");
    EXPECT_EQ(check.status, 0) << check.output;
    CommandRun undo = folder_.shell("MORVANE_JOURNAL=journals " MORVANE_UNDO_BINARY
                                    " undo disc.img && cmp before.img disc.img");
    EXPECT_EQ(undo.status, 0) << undo.output;
}

// A copy with one byte changed compares over the whole volume: sectors of
// 2,048 and 4,096 bytes are a size the other boot sector may name.
TEST_P(LargeSectors, ACopyComparesByteForByte) {
    ASSERT_EQ(folder_
                  .shell("cp disc.img copy.img && printf Z | dd of=copy.img bs=1 seek=" +
                         std::to_string(deep_offset_) + " conv=notrunc status=none")
                  .status,
              0);
    Scenario s;
    s.map_image_file(0, image_);
    s.map_image_file(1, folder_.file("copy.img"));
    s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT");
    s.extended(scan::alt_k).line("B").checkpoint([](Scenario& s) {
        EXPECT_EQ(s.row(20).rfind("differs from drive B in 1 byte (first at 0000)", 0), 0u)
            << s.row(20) << "\n"
            << s.row(22);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

INSTANTIATE_TEST_SUITE_P(Sectors, LargeSectors, ::testing::ValuesIn(volumes),
                         [](const ::testing::TestParamInfo<SectorVolume>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A disc of 4 KiB logical blocks as fdisk -b 4096 partitions it: a FAT32 and
// a FAT16 volume of 4,096-byte sectors at their partitions' starts (in 4 KiB
// units), each reached by its number and landing on its own file.
void expect_partitions_of_large_blocks(const char* name, const std::string& fdisk_answers) {
    SCOPED_TRACE(name);
    VolumeFolder folder;
    const std::string image = folder.file("disc4k.img");
    const uint64_t starts[] = {256, 77056};
    const char* formats[] = {"-F 32 -s 1", "-F 16"};
    const char* kilobytes[] = {"307200", "65536"};
    std::string script = "truncate -s 400M disc4k.img && printf '" + fdisk_answers +
                         "' | fdisk -b 4096 disc4k.img >/dev/null";
    for (int n = 0; n < 2; ++n) {
        const std::string volume = "part" + std::to_string(n + 1) + ".img";
        script += " && mkfs.fat -C -S 4096 " + std::string(formats[n]) + " " + volume + " " +
                  kilobytes[n] + " >/dev/null && " +
                  fill_script(folder.file(volume), "part-" + std::to_string(n + 1) + "-marker", 0,
                              20000) +
                  " && dd if=" + volume +
                  " of=disc4k.img bs=4096 seek=" + std::to_string(starts[n]) +
                  " conv=notrunc,sparse status=none";
    }
    CommandRun made = folder.shell(script);
    ASSERT_EQ(made.status, 0) << made.output;
    for (int n = 0; n < 2; ++n) {
        const std::string marker = "part-" + std::to_string(n + 1) + "-marker";
        const int64_t offset = grep_offset(folder, image, marker, starts[n] * 4096);
        ASSERT_GT(offset, int64_t(starts[n] * 4096));
        Scenario s;
        s.map_image_file(0, image + "@" + std::to_string(n + 1));
        s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT").checkpoint([&](Scenario& s) {
            EXPECT_EQ(disc.geometry.bytes_per_sector, 4096);
            EXPECT_EQ(int64_t{logical_sector_of_position()} * 4096 + int64_t(starts[n] * 4096),
                      offset);
            EXPECT_EQ(s.text(3, 55, 13), marker);
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

// fdisk's answers: a new table, partitions of 300 and 64 MB at blocks 256 and
// 77056, each given a FAT type (GPT basic data, MBR FAT32 LBA).
TEST(LargeBlocks, PartitionsOfGptAndMbrDiscs) {
    expect_partitions_of_large_blocks(
        "GPT", "g\\nn\\n1\\n256\\n+300M\\nt\\n11\\nn\\n2\\n77056\\n+64M\\nt\\n2\\n11\\nw\\n");
    expect_partitions_of_large_blocks(
        "MBR", "o\\nn\\np\\n1\\n256\\n+300M\\nt\\nc\\nn\\np\\n2\\n77056\\n+64M\\nt\\n2\\nc\\nw\\n");
}

// A loop device of 4 KiB logical blocks over a disc whose first FAT
// partition is still blank, so its image alone looks like one of 512-byte
// blocks: the device's block size wins, and partition 2 is found.
TEST(LargeBlocks, ABlockDeviceSaysItsBlockSize) {
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    VolumeFolder folder;
    CommandRun made = folder.shell(
        "truncate -s 400M disc4k.img && printf "
        "'o\\nn\\np\\n1\\n256\\n+300M\\nt\\nc\\nn\\np\\n2\\n77056\\n+64M\\nt\\n2\\nc\\nw\\n' | "
        "fdisk -b 4096 disc4k.img >/dev/null && mkfs.fat -C -S 4096 -F 16 part2.img 65536 "
        ">/dev/null && " +
        fill_script(folder.file("part2.img"), "loop-marker", 0, 20000) +
        " && dd if=part2.img of=disc4k.img bs=4096 seek=77056 conv=notrunc,sparse status=none");
    ASSERT_EQ(made.status, 0) << made.output;
    // The image file alone is read in 512-byte blocks: partition 2 is then
    // an eighth of its size.
    std::string error;
    std::unique_ptr<pc::Drive> file =
        pc::open_drive(pc::parse_drive_mapping(folder.file("disc4k.img") + "@2"), error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->size(), uint64_t{8} << 20);
    file.reset();
    CommandRun loop = folder.shell("losetup -b 4096 -f --show disc4k.img");
    if (loop.status != 0) GTEST_SKIP() << "no loop device: " << loop.output;
    const std::string device = loop.output.substr(0, loop.output.find('\n'));
    std::unique_ptr<pc::Drive> drive =
        pc::open_drive(pc::parse_drive_mapping(device + "@2"), error);
    uint8_t boot[512] = {};
    const bool read = drive != nullptr && drive->read(0, boot, sizeof boot) == pc::status_ok;
    const uint64_t size = drive != nullptr ? drive->size() : 0;
    drive.reset();
    folder.shell("losetup -d " + device);
    EXPECT_TRUE(read) << error;
    EXPECT_EQ(size, uint64_t{64} << 20);
    EXPECT_EQ(boot[0x0B] | boot[0x0C] << 8, 4096);
}

}  // namespace
}  // namespace test
