/*
 * Decodes the parameter block of a FAT boot sector straight from its bytes, keeping no state.
 * has_fat32_fields picks the layout, and the FAT size, volume kind and area starts follow its
 * answer. is_fat_boot_sector judges plausibility; the other functions do not call it and decode
 * whatever they are given.
 */
#include "state/boot_sector.h"

#include <algorithm>

#include "state/directory_entry.h"
#include "state/fat_entry.h"
#include "state/little_endian.h"

namespace {

bool power_of_two(unsigned v) {
    // Clearing the lowest set bit leaves 0 for a single-bit value: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero would pass that test, so it is excluded first.
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

bool is_fat_boot_sector(const uint8_t* s) {
    const bool jump = (s[boot_jump] == 0xEB && s[boot_jump + 2] == 0x90) || s[boot_jump] == 0xE9;
    return jump && is_sector_size(le16(s + boot_bytes_per_sector)) &&
           power_of_two(s[boot_sectors_per_cluster]) && le16(s + boot_reserved_sectors) >= 1 &&
           s[boot_fat_count] >= 1 && s[boot_fat_count] <= 4;
}

bool has_fat32_fields(const uint8_t* s) {
    return le16(s + boot_sectors_per_fat) == 0 && le32(s + boot_fat32_sectors_per_fat) != 0;
}

uint32_t boot_volume_sectors(const uint8_t* s) {
    const uint16_t total = le16(s + boot_total_sectors);
    return total != 0 ? total : le32(s + boot_large_total_sectors);
}

uint32_t boot_sectors_per_fat_copy(const uint8_t* s) {
    return has_fat32_fields(s) ? le32(s + boot_fat32_sectors_per_fat)
                               : le16(s + boot_sectors_per_fat);
}

VolumeKind boot_fat_kind(const uint8_t* s, uint64_t clusters) {
    if (has_fat32_fields(s)) return VolumeKind::fat32;
    // FAT entries 0 and 1 stand for no cluster, hence the 2; the cap stops a huge count from
    // wrapping to a small one.
    return small_fat_width(static_cast<uint32_t>(std::min<uint64_t>(clusters + 2, UINT32_MAX))) ==
                   FatWidth::bits_12
               ? VolumeKind::fat12
               : VolumeKind::fat16;
}

FatAreas boot_fat_areas(const uint8_t* s, uint32_t bytes_per_sector) {
    FatAreas areas{};
    areas.reserved_sectors = std::max<uint32_t>(le16(s + boot_reserved_sectors), 1);
    areas.fat_count = std::max<uint32_t>(s[boot_fat_count], 1);
    areas.sectors_per_fat = boot_sectors_per_fat_copy(s);
    areas.root_entries = has_fat32_fields(s) ? 0 : le16(s + boot_root_entries);
    areas.root_start = areas.reserved_sectors + uint64_t{areas.fat_count} * areas.sectors_per_fat;
    // A root whose entries do not fill whole sectors still takes the last one.
    const uint64_t root_bytes = uint64_t{areas.root_entries} * entry_size;
    // Rounds up: at 512 bytes a sector, 112 entries take 7 sectors and 113 take 8.
    areas.data_start = areas.root_start + (root_bytes + bytes_per_sector - 1) / bytes_per_sector;
    return areas;
}
