// Where the fields of a FAT boot sector lie (byte offsets; words and double
// words little-endian). The one table of them for the program, the virtual
// PC, the demo disc maker and the fuzz seeds. Constants only.
#pragma once
#include <cstdint>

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

// The sector sizes a FAT volume (or a hand-described disc) may have: every
// power of two from 128 to 4,096 bytes.
constexpr uint16_t smallest_sector_size = 128;
constexpr uint16_t largest_sector_size = 4096;
constexpr bool is_sector_size(uint32_t bytes) {
    return bytes >= smallest_sector_size && bytes <= largest_sector_size &&
           (bytes & (bytes - 1)) == 0;
}
