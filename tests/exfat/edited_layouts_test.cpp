// Layouts the driver does not make, edited into driver-made volumes: a
// second FAT, a damaged main boot region with a sound backup, a deletion
// that keeps the FAT chain of a fragmented file, a wrong set checksum. The
// judges find the sound edits sound and report the damage.
#include <gtest/gtest.h>

#include <fstream>

#include "exfat_fixture.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class EditedLayouts : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_EXFAT_DRIVER();
        const uint32_t cluster = 4096;
        tree_.directory("Camera");
        tree_.interleaved("Camera/one.jpg", random_bytes(5 * cluster + 11, 21), "Camera/two.jpg",
                          random_bytes(4 * cluster, 22), cluster);
        tree_.file("Camera/three.jpg", random_bytes(3 * cluster, 23));
        tree_.file("notes.txt", "notes\n");
        ASSERT_EQ(make_exfat_image(image_, {GetParam(), cluster, 64ull << 20}, tree_.writer()), "");
        ASSERT_TRUE(fsck_exfat(image_).clean());
    }

    ScratchDirectory folder_{"exfat"};
    const std::string image_ = folder_.file("volume.img");
    ExfatTree tree_;
};

TEST_P(EditedLayouts, SecondFatIsSound) {
    const std::string single = contents(image_);
    {
        ExfatVolume volume(image_, true);
        ASSERT_EQ(volume.add_second_fat(), "");
    }
    ExfatVolume volume(image_);
    const ExfatBoot& boot = volume.boot();
    EXPECT_EQ(boot.fats, 2);
    for (const uint32_t first : {0u, 12u})
        EXPECT_EQ(volume.computed_boot_checksum(first), volume.recorded_boot_checksum(first));
    for (uint32_t cluster = 0; cluster < boot.cluster_count + 2; ++cluster)
        ASSERT_EQ(volume.fat_entry(cluster, 0), volume.fat_entry(cluster, 1)) << cluster;
    // Nothing else changed: the volume fsck.exfat found clean, with the
    // boot regions and the room of the second FAT aside.
    const std::string doubled = contents(image_);
    const size_t fat2 = (size_t{boot.fat_offset} + boot.fat_length) * boot.sector_bytes;
    const size_t region = 24 * size_t{boot.sector_bytes};
    EXPECT_TRUE(doubled.compare(region, fat2 - region, single, region, fat2 - region) == 0);
    const size_t heap = size_t{boot.heap_offset} * boot.sector_bytes;
    EXPECT_TRUE(doubled.compare(heap, std::string::npos, single, heap) == 0);
    // fsck.exfat (exfatprogs 1.2) refuses any FAT count but 1; sleuthkit
    // reads the volume.
    const FsckVerdict fsck = fsck_exfat(image_);
    if (!fsck.clean()) {
        EXPECT_NE(fsck.output.find("unsupported FAT count: 2"), std::string::npos) << fsck.output;
    }
    expect_sleuthkit_sees(image_, tree_);
    // A second FAT cannot be added twice.
    ExfatVolume again(image_, true);
    EXPECT_NE(again.add_second_fat(), "");
}

TEST_P(EditedLayouts, DamagedMainBootRegionIsReportedAndTheBackupRestoresIt) {
    const std::string sound = contents(image_);
    {
        ExfatVolume volume(image_, true);
        ASSERT_EQ(volume.damage_main_boot_region(), "");
    }
    ExfatVolume volume(image_);
    EXPECT_NE(volume.computed_boot_checksum(0), volume.recorded_boot_checksum(0));
    EXPECT_EQ(volume.computed_boot_checksum(12), volume.recorded_boot_checksum(12));
    const FsckVerdict fsck = fsck_exfat(image_);
    EXPECT_FALSE(fsck.clean()) << fsck.output;
    // The backup holds the main region as it was.
    const size_t region = 12 * size_t{volume.boot().sector_bytes};
    std::string restored = contents(image_);
    restored.replace(0, region, restored, region, region);
    EXPECT_TRUE(restored == sound);
}

TEST_P(EditedLayouts, DeletionKeepingTheChain) {
    ExfatEntrySet before;
    {
        ExfatVolume volume(image_, true);
        ASSERT_TRUE(volume.find("Camera/one.jpg", before));
        ASSERT_EQ(volume.delete_keeping_chain("Camera/one.jpg"), "");
    }
    ExfatVolume volume(image_);
    ExfatEntrySet after;
    ASSERT_TRUE(volume.find("Camera/one.jpg", after));
    EXPECT_FALSE(after.in_use);
    EXPECT_FALSE(after.no_fat_chain);
    const std::vector<uint32_t> chain = volume.clusters_of(after);
    EXPECT_EQ(chain, volume.clusters_of(before));
    for (const uint32_t cluster : chain) EXPECT_FALSE(volume.allocated(cluster)) << cluster;
    // The chain still holds the file as it was written.
    EXPECT_EQ(volume.bytes_of(after), tree_.files().at("Camera/one.jpg"));
    const FsckVerdict fsck = fsck_exfat(image_);
    EXPECT_TRUE(fsck.clean()) << fsck.output;
    tree_.remove("Camera/one.jpg");
    expect_sleuthkit_sees(image_, tree_);
    // sleuthkit follows the kept chain of the deleted file to the same bytes.
    for (const SleuthEntry& entry : sleuthkit_entries(image_)) {
        if (entry.deleted && entry.path == "Camera/one.jpg") {
            EXPECT_EQ(sleuthkit_bytes(image_, entry.inode), tree_.removed().at(entry.path));
        }
    }
    EXPECT_EQ(volume.delete_keeping_chain("Camera/one.jpg"), "Camera/one.jpg: no such file");
}

TEST_P(EditedLayouts, DamagedSetChecksumIsReported) {
    {
        ExfatVolume volume(image_, true);
        ASSERT_EQ(volume.damage_set_checksum("Camera/three.jpg"), "");
    }
    ExfatVolume volume(image_);
    ExfatEntrySet set;
    ASSERT_TRUE(volume.find("Camera/three.jpg", set));
    EXPECT_NE(volume.computed_set_checksum(set), set.set_checksum);
    const FsckVerdict fsck = fsck_exfat(image_);
    EXPECT_FALSE(fsck.clean()) << fsck.output;
    // sleuthkit does not check set checksums: it still lists the file.
    expect_sleuthkit_sees(image_, tree_);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, EditedLayouts, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "Sectors" + std::to_string(info.param); });

}  // namespace
}  // namespace test
