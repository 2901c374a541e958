// Every conversion between cluster, logical sector and position at the top
// of the largest volume of each FAT type, through the DOS large-volume
// transfer to the byte offset the drive is asked for: nothing wraps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "disc/sector_access.h"
#include "fat/fat_table.h"
#include "media/drive.h"
#include "pc/pc.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"
#include "support/scenario.h"

namespace test {
namespace {

// A drive of any size that holds nothing and remembers the last offset asked.
class OffsetRecorder : public pc::Drive {
  public:
    explicit OffsetRecorder(uint64_t size) : size_(size) {}
    uint64_t size() const override { return size_; }
    bool read_only() const override { return false; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        last_offset = offset;
        // The offset is recorded before this check, so even a refused request shows where the
        // caller aimed. Testing offset against size_ first keeps size_ - offset from wrapping
        // below zero, and no sum offset + length is formed that could overflow.
        if (offset > size_ || length > size_ - offset) return pc::status_sector_not_found;
        std::memset(buffer, 0, length);
        return pc::status_ok;
    }
    uint8_t write(uint64_t offset, const void*, size_t length) override {
        last_offset = offset;
        return offset <= size_ && length <= size_ - offset ? pc::status_ok
                                                           : pc::status_sector_not_found;
    }
    uint64_t last_offset = 0;

  private:
    uint64_t size_;
};

// The totals are chosen so that cluster_limit - 1 is the highest cluster that fits whole. FAT12
// has 522,809 sectors and its cluster 4085 ends on the last one, 522,808. On FAT32 the division
// leaves a remainder, so 15 sectors lie past the last cluster and belong to none.
struct LargestVolume {
    const char* name;
    VolumeKind kind;
    uint32_t total, first_data_sector, cluster_limit;
    uint16_t sectors_per_cluster;
};

// 64 KB clusters for FAT12 and FAT16; FAT32 up to the 32-bit sector count.
const LargestVolume largest[] = {
    {"FAT12", VolumeKind::fat12, 57 + 4084 * 128, 57, 4084 + 2, 128},
    {"FAT16", VolumeKind::fat16, 545 + 65524 * 128, 545, 65524 + 2, 128},
    {"FAT32", VolumeKind::fat32, 0xFFFFFFFF, 4194336, (0xFFFFFFFF - 4194336) / 16 + 2, 16},
};

void set_up(const LargestVolume& v) {
    disc = DiscState{};
    disc.status.dos_format = 1;
    disc.geometry.wide = 1;
    disc.fat.kind = v.kind;
    disc.geometry.bytes_per_sector = 512;
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = 63;
    disc.geometry.max_side = 254;
    disc.geometry.logical_sectors = v.total;
    // Dividing the last sector's number, not the count, gives the track that holds it. For FAT32
    // 4,294,967,294 / 16,065 is 267,349, which needs more than 16 bits, and that track is only
    // partly filled.
    disc.geometry.max_track = (v.total - 1) / (255 * 63);
    disc.fat.first_data_sector = v.first_data_sector;
    disc.fat.sectors_per_cluster = v.sectors_per_cluster;
    disc.fat.cluster_limit = v.cluster_limit;
}

TEST(TopOfVolume, ConversionsReachTheLastSectorAndCluster) {
    for (const LargestVolume& v : largest) {
        SCOPED_TRACE(v.name);
        Scenario s;
        // The total is widened before the multiplication, since 0xFFFFFFFF * 512 does not fit in
        // 32 bits.
        auto drive = std::make_unique<OffsetRecorder>(uint64_t{v.total} * 512);
        // The reference is taken before ownership moves to the drive map. Moving the unique_ptr
        // leaves the object where it is, so last_offset can still be read through it.
        OffsetRecorder& recorder = *drive;
        pc::map_drive(0, std::move(drive));
        ASSERT_EQ(s.run_code([&] {
            set_up(v);
            const uint32_t last = v.total - 1;
            go_to_logical_sector(last);
            EXPECT_EQ(disc.position.track, disc.geometry.max_track);
            EXPECT_EQ(logical_sector_of_position(), last);
            EXPECT_EQ(read_current_sector(), 0);
            EXPECT_EQ(recorder.last_offset, uint64_t{last} * 512);

            const uint32_t top = v.cluster_limit - 1;
            go_to_cluster(top);
            // For FAT32 this is 4,194,336 + 268,173,308 * 16 = 4,294,967,264, which still fits in
            // 32 bits.
            const uint32_t first_of_top =
                v.first_data_sector + (top - 2) * uint32_t{v.sectors_per_cluster};
            EXPECT_EQ(logical_sector_of_position(), first_of_top);
            EXPECT_EQ(cluster_of_position(first_of_top + v.sectors_per_cluster - 1), top);
            EXPECT_EQ(write_current_sector(), 0);
            EXPECT_EQ(recorder.last_offset, uint64_t{first_of_top} * 512);

            // The volume is a ring for stepping: past the last sector comes sector 0, and before
            // sector 0 the last one.
            go_to_logical_sector(last);
            step_to_next_sector();
            EXPECT_EQ(logical_sector_of_position(), 0u);
            step_to_previous_sector();
            EXPECT_EQ(logical_sector_of_position(), last);
            step_to_next_track();
            EXPECT_EQ(disc.position.track, 0u);
        }),
                  0);
    }
}

}  // namespace
}  // namespace test
