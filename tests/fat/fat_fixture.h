// A scripted PC with one MS-DOS disc in drive A, its geometry taken from the
// boot sector as recognition takes it, and helpers that read the FAT model.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"
#include "state/little_endian.h"
#include "support/disc_builder.h"
#include "support/scenario.h"

namespace test {

struct Position {
    uint16_t side;
    uint32_t track;
    uint16_t sector;
    bool operator==(const Position&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "side " << p.side << " track " << p.track << " sector " << p.sector;
}

inline Position position() {
    return {disc.position.side, disc.position.track, disc.position.sector};
}

class FatTest : public ::testing::Test {
  protected:
    FatTest() {
        reset_memory_state();
        video_init();
    }
    ~FatTest() override {
        release_directory_copy();
        reset_memory_state();
    }

    // Drive A holds `image`; DiscState has its geometry and stands on the
    // boot sector, which the SectorBuffer holds.
    MemoryDrive& insert(std::vector<uint8_t> image) {
        MemoryDrive& drive = s.map_memory_drive(0, std::move(image));
        disc.position.drive = 0;
        disc.status.dos_format = 1;
        disc.geometry.bytes_per_sector = 512;
        disc.geometry.first_sector = 1;
        disc.geometry.sectors_per_track = 9;
        read_boot_sector();
        uint16_t heads = boot_word(boot_heads);
        disc.geometry.bytes_per_sector = boot_word(boot_bytes_per_sector);
        disc.geometry.sectors_per_track = boot_word(boot_sectors_per_track);
        disc.geometry.logical_sectors = boot_word(boot_total_sectors);
        disc.geometry.max_side = static_cast<uint16_t>(heads - 1);
        disc.geometry.max_track = static_cast<uint16_t>(
            disc.geometry.logical_sectors / heads / disc.geometry.sectors_per_track - 1);
        return drive;
    }

    void read_boot_sector() {
        disc.position.side = 0;
        disc.position.track = 0;
        disc.position.sector = 1;
        ASSERT_EQ(read_current_sector(), 0);
    }

    // A collection pass as recognition and the directory update run it.
    int16_t collect() {
        read_boot_sector();
        return collect_directory();
    }

    MemoryDrive& insert_and_collect(std::vector<uint8_t> image) {
        MemoryDrive& drive = insert(std::move(image));
        EXPECT_EQ(collect(), 1);
        return drive;
    }

    static uint16_t boot_word(uint16_t offset) { return le16(sector_buffer + offset); }

    // The 11 name bytes of the owner of a cluster's row, "" when it has none.
    static std::string owner(uint16_t cluster) {
        const FileRecord* record = live_owner(cluster);
        return record == nullptr
                   ? std::string()
                   : std::string(record->name, entry_name_length + entry_extension_length);
    }

    // Names of the FileRecord list, in order.
    static std::vector<std::string> record_names() {
        std::vector<std::string> names;
        for (const FileRecord* r = disc.directory.file_records; r != nullptr; r = r->next)
            names.emplace_back(r->name, 11);
        return names;
    }

    Scenario s;
};

// A 32-byte directory entry: 11 name bytes, attribute, first cluster.
inline std::vector<uint8_t> raw_entry(const std::string& name11, uint8_t attribute,
                                      uint16_t first_cluster) {
    std::vector<uint8_t> entry(32, 0);
    for (size_t i = 0; i < 11 && i < name11.size(); ++i) entry[i] = static_cast<uint8_t>(name11[i]);
    entry[11] = attribute;
    entry[26] = static_cast<uint8_t>(first_cluster);
    entry[27] = static_cast<uint8_t>(first_cluster >> 8);
    return entry;
}

}  // namespace test
