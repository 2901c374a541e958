// One entry of a File Allocation Table: 12, 16 or 32 bits (of which 28 number
// a cluster), where it lies in the table, what its value means, and the one
// decoder and encoder of its bytes. Pure functions over the bytes handed in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/little_endian.h"
#include "state/volume_kind.h"

// Bits of one FAT entry.
enum class FatWidth : uint8_t { bits_12 = 12, bits_16 = 16, bits_32 = 32 };

// The bad-cluster mark of each width. Values above it end a chain, the seven
// below it are reserved, and so is 1; 0 is a free cluster.
constexpr uint32_t fat12_bad_cluster = 0xFF7;
constexpr uint32_t fat16_bad_cluster = 0xFFF7;
constexpr uint32_t fat32_bad_cluster = 0x0FFFFFF7;
// The bits of a FAT32 entry (and of a directory entry's first cluster) that
// number a cluster; the top four are reserved.
constexpr uint32_t fat32_cluster_mask = 0x0FFFFFFF;

enum class FatEntryMeaning : uint8_t { free, next, past_end, end, bad, reserved };

// The entry width of a FAT kind; a 12-bit width for anything else. Inline,
// as the next one: the disc's width is asked for every sector a scan reads.
inline FatWidth fat_width_of(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::fat16:
            return FatWidth::bits_16;
        case VolumeKind::fat32:
            return FatWidth::bits_32;
        case VolumeKind::fat12:
        case VolumeKind::exfat:
        case VolumeKind::raw:
            break;
    }
    return FatWidth::bits_12;
}

// The width a FAT12 or FAT16 volume's entries have: 12 bits while every
// cluster number below `cluster_limit` stays under the 12-bit bad mark.
inline FatWidth small_fat_width(uint32_t cluster_limit) {
    return cluster_limit >= fat12_bad_cluster ? FatWidth::bits_16 : FatWidth::bits_12;
}
// The bad mark of a width, and the end-of-chain value a writer stores.
uint32_t fat_bad_cluster(FatWidth width);
uint32_t fat_end_of_chain(FatWidth width);

// The first FAT byte of a cluster's entry, and how many bytes from there
// hold it (2 or 4; a 12-bit entry shares one of its two with a neighbour).
// Inline, as the decoders below: the collection decodes every cluster's entry.
inline uint32_t fat_entry_offset(uint32_t cluster, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12:
            return cluster * 3 / 2;
        case FatWidth::bits_16:
            return cluster * 2;
        case FatWidth::bits_32:
            return cluster * 4;
    }
    return 0;
}

inline uint16_t fat_entry_length(FatWidth width) {
    return width == FatWidth::bits_32 ? 4 : 2;
}

// The cluster whose entry holds byte `fat_byte` of the FAT. A 12-bit FAT
// shares its middle bytes between two entries: `high_digit` picks the entry
// that holds the byte's high hexadecimal digit.
uint32_t fat_entry_cluster_at(uint32_t fat_byte, bool high_digit, FatWidth width);

// The value of a cluster's entry from its fat_entry_length bytes.
inline uint32_t fat_entry_value(const uint8_t* bytes, uint32_t cluster, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12: {
            const uint16_t word = le16(bytes);
            return (cluster & 1) ? word >> 4 : word & 0x0FFFu;
        }
        case FatWidth::bits_16:
            return le16(bytes);
        case FatWidth::bits_32:
            return le32(bytes) & fat32_cluster_mask;
    }
    return 0;
}

// Writes `value` into those bytes, keeping the neighbour's half of a shared
// 12-bit byte and the reserved top bits of a FAT32 entry.
void fat_entry_store(uint8_t* bytes, uint32_t cluster, uint32_t value, FatWidth width);
// A cluster's entry in a whole FAT of `fat_size` bytes; bytes past its end
// read as 0.
inline uint32_t fat_entry_in(const uint8_t* fat, size_t fat_size, uint32_t cluster,
                             FatWidth width) {
    const uint64_t first = fat_entry_offset(cluster, width);
    if (first + fat_entry_length(width) <= fat_size)
        return fat_entry_value(fat + first, cluster, width);
    uint8_t bytes[4] = {};
    for (uint16_t k = 0; k < fat_entry_length(width); ++k)
        if (first + k < fat_size) bytes[k] = fat[first + k];
    return fat_entry_value(bytes, cluster, width);
}

// What an entry's value means; `cluster_limit` is one past the last cluster.
FatEntryMeaning fat_entry_meaning(uint32_t cluster, uint32_t value, FatWidth width,
                                  uint32_t cluster_limit);
// The same for an exFAT entry, which numbers clusters with all 32 bits:
// FFFFFFF7h bad, FFFFFFFFh the end, FFFFFFF8h to FFFFFFFEh and 1 reserved.
constexpr uint32_t exfat_bad_cluster = 0xFFFFFFF7;
constexpr uint32_t exfat_end_of_chain = 0xFFFFFFFF;
FatEntryMeaning exfat_entry_meaning(uint32_t cluster, uint32_t value, uint32_t cluster_limit);
