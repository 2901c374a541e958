// The boot sector of a FAT volume: where its fields lie (byte offsets; words
// and double words little-endian), and what they say about the volume. The
// one home of them for the program, the virtual PC, the demo disc maker and
// the fuzz seeds. Pure functions over the bytes handed in.
#pragma once
#include <cstdint>

#include "state/volume_kind.h"

constexpr uint16_t boot_jump = 0x00;      // EB xx 90 or E9 xx xx
constexpr uint16_t boot_oem_name = 0x03;  // 8 bytes

constexpr uint16_t boot_bytes_per_sector = 0x0B;     // word
constexpr uint16_t boot_sectors_per_cluster = 0x0D;  // byte
constexpr uint16_t boot_reserved_sectors = 0x0E;     // word
constexpr uint16_t boot_fat_count = 0x10;            // byte
constexpr uint16_t boot_root_entries = 0x11;         // word
constexpr uint16_t boot_total_sectors = 0x13;        // word, 0 when the large count is used
constexpr uint16_t boot_media = 0x15;                // byte
constexpr uint16_t boot_sectors_per_fat = 0x16;      // word
constexpr uint16_t boot_sectors_per_track = 0x18;    // word
constexpr uint16_t boot_heads = 0x1A;                // word
constexpr uint16_t boot_hidden_sectors = 0x1C;       // double word
constexpr uint16_t boot_large_total_sectors = 0x20;  // double word
constexpr uint16_t boot_drive_number = 0x24;         // byte
constexpr uint16_t boot_extended_signature = 0x26;   // byte, 29h
constexpr uint16_t boot_serial = 0x27;               // double word
constexpr uint16_t boot_volume_label = 0x2B;         // 11 bytes
constexpr uint16_t boot_file_system_type = 0x36;     // 8 bytes
constexpr uint16_t boot_signature = 510;             // 55h, AAh

// FAT32 boot sectors: after the large total the fields above from 24h on
// give way to these.
constexpr uint16_t boot_fat32_sectors_per_fat = 0x24;  // double word
constexpr uint16_t boot_fat32_ext_flags = 0x28;        // word: bit 7 mirroring off, bits 0-3 FAT
constexpr uint16_t boot_fat32_root_cluster = 0x2C;     // double word
constexpr uint16_t boot_fat32_fs_info = 0x30;          // word
constexpr uint16_t boot_fat32_backup_boot = 0x32;      // word

// An exFAT boot sector names itself "EXFAT   " at boot_oem_name and leaves
// the parameter block from 0Bh on zero; its own fields follow it from 40h.

// The sector sizes a FAT volume (or a hand-described disc) may have: every
// power of two from 128 to 4,096 bytes.
constexpr uint16_t smallest_sector_size = 128;
constexpr uint16_t largest_sector_size = 4096;
constexpr bool is_sector_size(uint32_t bytes) {
    return bytes >= smallest_sector_size && bytes <= largest_sector_size &&
           (bytes & (bytes - 1)) == 0;
}

// True for a sector whose parameter block describes a FAT volume: a jump
// instruction, a sector size above, a power of two sectors per cluster, at
// least one reserved sector and one to four FAT copies.
bool is_fat_boot_sector(const uint8_t* sector);
// FAT32: no 16-bit FAT size, and a 32-bit one in its place.
bool has_fat32_fields(const uint8_t* sector);
// The sectors of the volume: the 16-bit total, or when it is 0 the 32-bit one.
uint32_t boot_volume_sectors(const uint8_t* sector);
// The sectors of one FAT copy: the 16-bit count, or the FAT32 one.
uint32_t boot_sectors_per_fat_copy(const uint8_t* sector);
// The kind of a FAT volume of this boot sector and cluster count: FAT32 when
// it has the FAT32 fields, else FAT12 or FAT16 by the entry width its
// clusters need.
VolumeKind boot_fat_kind(const uint8_t* sector, uint64_t clusters);

// Where a FAT volume's areas begin, in sectors from its boot sector, counted
// wide so that no field combination can wrap. A reserved-sector count or FAT
// count of 0 is taken as 1; a FAT32 volume has no root entries (its root is
// a cluster chain).
struct FatAreas {
    uint32_t reserved_sectors;
    uint32_t fat_count;
    uint32_t sectors_per_fat;
    uint32_t root_entries;
    uint64_t root_start;  // the first sector after the FAT copies
    uint64_t data_start;  // cluster 2
};
FatAreas boot_fat_areas(const uint8_t* sector, uint32_t bytes_per_sector);
