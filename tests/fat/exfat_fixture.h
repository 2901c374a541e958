// Drive A holding an exFAT image, recognised as the program recognises it
// (the boot region picked, the nominal geometry) and collected.
#pragma once
#include <string>

#include "fat/deleted_entries.h"
#include "fat/exfat_directory.h"
#include "fat/exfat_volume.h"
#include "fat/fat_fixture.h"
#include "fat/long_names.h"
#include "state/long_name.h"
#include "support/exfat_builder.h"

namespace test {

class ExfatTest : public FatTest {
  protected:
    // 1 recognised, -1 refused; the collection's result when recognised.
    int16_t open(std::vector<uint8_t> image) {
        s.map_memory_drive(0, std::move(image));
        disc.position.drive = 0;
        disc.status.dos_format = 1;
        disc.geometry.bytes_per_sector = 512;
        disc.geometry.first_sector = 1;
        disc.geometry.sectors_per_track = 9;
        disc.fat.kind = VolumeKind::raw;
        disc.fat.fat_in_use = fat_copy_of_boot_sector;
        read_boot_sector();
        if (!looks_like_exfat() || take_exfat_geometry() != 1) return -1;
        return collect_directory();
    }

    // The name the status line gives a cluster's owner: its long name, ""
    // for none.
    static std::string owner_name(uint32_t cluster) {
        const FileRecord* record = cluster_owner(cluster);
        if (record == nullptr) return "";
        char text[long_name_utf8_size];
        const uint16_t* units = nullptr;
        const uint16_t count = long_name_units(record->long_name, units);
        long_name_utf8(units, count, text);
        return (is_deleted(*record) ? "deleted " : "") + std::string(text);
    }
};

}  // namespace test
