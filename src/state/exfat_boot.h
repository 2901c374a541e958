// The boot region of an exFAT volume: the fields of its boot sector (byte
// offsets, little-endian), what they say about the volume, and the region's
// checksum. The main region is sectors 0 to 11, the backup 12 to 23; sector
// 11 of each repeats the 32-bit checksum of sectors 0 to 10. Pure functions
// over the bytes handed in.
#pragma once
#include <cstdint>

constexpr uint16_t exfat_name = 0x03;  // "EXFAT   "
constexpr uint16_t exfat_must_be_zero = 0x0B;
constexpr uint16_t exfat_must_be_zero_length = 53;
constexpr uint16_t exfat_volume_length = 0x48;              // quad word, sectors
constexpr uint16_t exfat_fat_offset = 0x50;                 // double word, sectors
constexpr uint16_t exfat_fat_length = 0x54;                 // double word, sectors
constexpr uint16_t exfat_cluster_heap_offset = 0x58;        // double word, sectors
constexpr uint16_t exfat_cluster_count = 0x5C;              // double word
constexpr uint16_t exfat_root_cluster = 0x60;               // double word
constexpr uint16_t exfat_serial = 0x64;                     // double word
constexpr uint16_t exfat_revision = 0x68;                   // word
constexpr uint16_t exfat_volume_flags = 0x6A;               // word: bit 0 ActiveFat
constexpr uint16_t exfat_bytes_per_sector_shift = 0x6C;     // byte, 9 to 12
constexpr uint16_t exfat_sectors_per_cluster_shift = 0x6D;  // byte
constexpr uint16_t exfat_fat_count = 0x6E;                  // byte, 1 or 2
constexpr uint16_t exfat_percent_in_use = 0x70;             // byte

// Sectors of one boot region, the one holding the checksum, and where the
// backup region starts.
constexpr uint32_t exfat_boot_region_sectors = 12;
constexpr uint32_t exfat_checksum_sector = 11;
constexpr uint32_t exfat_backup_region = 12;

// The largest sector size a volume may give its sectors: 2^12.
constexpr uint8_t exfat_largest_sector_shift = 12;
constexpr uint8_t exfat_smallest_sector_shift = 9;
// A cluster is at most 32 MB.
constexpr uint8_t exfat_largest_cluster_shift = 25;

// "EXFAT   " at offset 3 and the 55h AAh signature.
bool is_exfat_boot_sector(const uint8_t* sector);

// The fields the editor uses, as the boot sector gives them.
struct ExfatBoot {
    uint64_t volume_length;
    uint32_t fat_offset;
    uint32_t fat_length;
    uint32_t cluster_heap_offset;
    uint32_t cluster_count;
    uint32_t root_cluster;
    uint32_t serial;
    uint16_t volume_flags;
    uint8_t bytes_per_sector_shift;
    uint8_t sectors_per_cluster_shift;
    uint8_t fat_count;
};
ExfatBoot read_exfat_boot(const uint8_t* sector);
// The fields describe a volume that can be laid out: a sector size of 2^9 to
// 2^12, a cluster of at most 32 MB, one or two FATs that lie before the
// cluster heap, a heap inside the volume and a root cluster in it.
bool is_usable_exfat_boot(const ExfatBoot& boot);
// The FAT the volume flags make active (0 or 1).
inline uint16_t exfat_active_fat(const ExfatBoot& boot) {
    return boot.volume_flags & 1u;
}

// The boot region checksum, sector by sector: start at 0 and feed sectors 0
// to 10 in order (sector 0 skips the volume flags and percent-in-use bytes,
// which change without the region being rewritten).
uint32_t exfat_boot_checksum(uint32_t checksum, const uint8_t* sector, uint16_t bytes,
                             uint32_t index);
// True when every double word of the checksum sector equals `checksum`.
bool exfat_checksum_sector_holds(const uint8_t* sector, uint16_t bytes, uint32_t checksum);
