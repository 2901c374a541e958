// The on-disc structures over bytes written out by hand: FAT entries stored
// and read back at every width, the boot sector's verdicts and figures, and
// the 8.3 name in both its forms.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "state/boot_sector.h"
#include "state/directory_entry.h"
#include "state/fat_entry.h"

namespace {

// Entries stored one after the other must leave every neighbour whole: a
// 12-bit entry shares a byte with the next, and a FAT32 entry keeps its
// reserved top bits.
TEST(FatEntryCodec, StoredEntriesReadBackAndLeaveTheirNeighbours) {
    // The first bytes of a FAT12: 2 -> 3 -> 4 (end), 5 free, 6 bad, 7 -> 5A5h.
    const std::vector<uint8_t> fat12 = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00,
                                        0xFF, 0x0F, 0x00, 0xF7, 0x5F, 0x5A};
    const uint32_t fat12_values[] = {0xFF0, 0xFFF, 3, 4, 0xFFF, 0, 0xFF7, 0x5A5};
    std::vector<uint8_t> built(fat12.size(), 0xAA);
    for (uint32_t cluster = 0; cluster < 8; ++cluster)
        fat_entry_store(&built[fat_entry_offset(cluster, FatWidth::bits_12)], cluster,
                        fat12_values[cluster], FatWidth::bits_12);
    EXPECT_EQ(built, fat12);
    for (uint32_t cluster = 0; cluster < 8; ++cluster)
        EXPECT_EQ(fat_entry_in(fat12.data(), fat12.size(), cluster, FatWidth::bits_12),
                  fat12_values[cluster])
            << cluster;

    // Every width over a table pre-filled with ones, each entry rewritten
    // in turn from the last to the first.
    for (FatWidth width : {FatWidth::bits_12, FatWidth::bits_16, FatWidth::bits_32}) {
        std::vector<uint8_t> fat(64, 0xFF);
        for (uint32_t cluster = 9; cluster-- > 0;)
            fat_entry_store(&fat[fat_entry_offset(cluster, width)], cluster, 0x100 + cluster,
                            width);
        for (uint32_t cluster = 0; cluster < 9; ++cluster)
            EXPECT_EQ(fat_entry_in(fat.data(), fat.size(), cluster, width), 0x100 + cluster)
                << static_cast<int>(width) << " bits, cluster " << cluster;
        if (width == FatWidth::bits_32) {
            EXPECT_EQ(fat[3], 0xF0) << "reserved bits kept";
        }
    }
}

TEST(FatEntryCodec, BytesPastTheTableReadAsZero) {
    const uint8_t fat[] = {0xF8, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
    EXPECT_EQ(fat_entry_in(fat, sizeof fat, 2, FatWidth::bits_16), 0x1234u);
    EXPECT_EQ(fat_entry_in(fat, sizeof fat, 3, FatWidth::bits_16), 0u);
    EXPECT_EQ(fat_entry_in(fat, 5, 2, FatWidth::bits_16), 0x34u);
    EXPECT_EQ(fat_entry_in(nullptr, 0, 7, FatWidth::bits_32), 0u);
}

TEST(VolumeKinds, TheClusterCountsWhereTheKindChanges) {
    std::array<uint8_t, 512> boot{};
    boot[boot_sectors_per_fat] = 9;
    const struct {
        uint64_t clusters;
        VolumeKind by_count, of_boot;
    } cases[] = {
        {0, VolumeKind::fat12, VolumeKind::fat12},
        {4084, VolumeKind::fat12, VolumeKind::fat12},
        {4085, VolumeKind::fat16, VolumeKind::fat16},
        {65524, VolumeKind::fat16, VolumeKind::fat16},
        // Without the FAT32 fields a volume stays FAT16 however many clusters.
        {65525, VolumeKind::fat32, VolumeKind::fat16},
        {0xFFFFFFFFull, VolumeKind::fat32, VolumeKind::fat16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of_cluster_count(c.clusters), c.by_count) << c.clusters;
        EXPECT_EQ(boot_fat_kind(boot.data(), c.clusters), c.of_boot) << c.clusters;
    }
    // The FAT32 fields make FAT32 whatever the count.
    boot[boot_sectors_per_fat] = 0;
    boot[boot_fat32_sectors_per_fat] = 1;
    EXPECT_EQ(boot_fat_kind(boot.data(), 10), VolumeKind::fat32);
    EXPECT_EQ(boot_sectors_per_fat_copy(boot.data()), 1u);
}

using Boot = std::array<uint8_t, 512>;

// A 1.44 MB floppy's boot sector.
Boot floppy_boot() {
    Boot b{};
    const uint8_t start[] = {0xEB, 0x3C, 0x90, 'M',  'S',  'D',  'O',  'S',  '5',  '.',
                             '0',  0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40,
                             0x0B, 0xF0, 0x09, 0x00, 0x12, 0x00, 0x02, 0x00};
    std::memcpy(b.data(), start, sizeof start);
    b[boot_signature] = 0x55;
    b[boot_signature + 1] = 0xAA;
    return b;
}

TEST(BootSector, WhatMakesAFatBootSector) {
    struct Case {
        const char* what;
        uint16_t offset;
        uint8_t value;
        bool fat;
    };
    const Case cases[] = {
        {"as mkfs writes it", boot_oem_name, 'M', true},
        {"a near jump", boot_jump, 0xE9, true},
        {"no jump", boot_jump, 0x00, false},
        {"a short jump without its NOP", boot_jump + 2, 0x00, false},
        {"4096-byte sectors", boot_bytes_per_sector + 1, 0x10, true},
        {"no sector size", boot_bytes_per_sector + 1, 0x00, false},
        {"a sector size not a power of two", boot_bytes_per_sector + 1, 0x03, false},
        {"3 sectors per cluster", boot_sectors_per_cluster, 3, false},
        {"no reserved sector", boot_reserved_sectors, 0, false},
        {"no FAT", boot_fat_count, 0, false},
        {"five FATs", boot_fat_count, 5, false},
    };
    for (const Case& c : cases) {
        Boot b = floppy_boot();
        b[c.offset] = c.value;
        EXPECT_EQ(is_fat_boot_sector(b.data()), c.fat) << c.what;
    }
    // An exFAT boot sector: its name, and nothing in the parameter block.
    Boot exfat{};
    const uint8_t start[] = {0xEB, 0x76, 0x90, 'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '};
    std::memcpy(exfat.data(), start, sizeof start);
    EXPECT_FALSE(is_fat_boot_sector(exfat.data()));
}

TEST(BootSector, TheVolumesFiguresAndAreas) {
    Boot b = floppy_boot();
    EXPECT_EQ(boot_volume_sectors(b.data()), 2880u);
    const FatAreas floppy = boot_fat_areas(b.data(), 512);
    EXPECT_EQ(floppy.root_start, 19u);
    EXPECT_EQ(floppy.data_start, 33u);  // 224 entries fill 14 sectors

    // A large count, no reserved sector, and a root that ends part-way
    // through its last sector.
    b[boot_total_sectors] = b[boot_total_sectors + 1] = 0;
    b[boot_large_total_sectors + 2] = 0x01;
    b[boot_reserved_sectors] = 0;
    b[boot_root_entries] = 17;
    b[boot_root_entries + 1] = 0;
    EXPECT_EQ(boot_volume_sectors(b.data()), 0x10000u);
    const FatAreas odd = boot_fat_areas(b.data(), 512);
    EXPECT_EQ(odd.reserved_sectors, 1u);
    EXPECT_EQ(odd.root_start, 19u);
    EXPECT_EQ(odd.data_start, 21u);

    // FAT32: the 32-bit FAT size, and no root entries however many are named.
    b[boot_sectors_per_fat] = 0;
    b[boot_fat32_sectors_per_fat] = 0x20;
    b[boot_fat32_sectors_per_fat + 1] = 0x01;
    const FatAreas fat32 = boot_fat_areas(b.data(), 512);
    EXPECT_EQ(fat32.sectors_per_fat, 0x120u);
    EXPECT_EQ(fat32.root_entries, 0u);
    EXPECT_EQ(fat32.data_start, fat32.root_start);
}

TEST(ShortName, TrimmedAndPadded) {
    const struct {
        const char* bytes;
        const char* trimmed;
        const char* padded;
    } cases[] = {
        {"STORY   TXT", "STORY.TXT", "STORY   .TXT"},
        {"README     ", "README", "README  .   "},
        {"\xE5TORY   TXT", "?TORY.TXT", "?TORY   .TXT"},
        {"\x05"
         "ABC    DAT",
         "\xE5"
         "ABC.DAT",
         "\xE5"
         "ABC    .DAT"},
        {"MY FILE TX ", "MY FILE.TX", "MY FILE .TX "},
        {"A       \xE5  ", "A.\xE5", "A       .\xE5  "},
    };
    for (const auto& c : cases) {
        char name[short_name_size];
        format_short_name(reinterpret_cast<const uint8_t*>(c.bytes), NameForm::trimmed, name);
        EXPECT_EQ(std::string(name), c.trimmed) << c.bytes;
        format_short_name(reinterpret_cast<const uint8_t*>(c.bytes), NameForm::padded, name);
        EXPECT_EQ(std::string(name), c.padded) << c.bytes;
    }
}

}  // namespace
