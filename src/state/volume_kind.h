// What file system a volume holds, decided once when the disc is recognised:
// the FAT kinds, exFAT, or a raw disc whose geometry the user described.
#pragma once
#include <cstdint>

enum class VolumeKind : uint8_t { raw, fat12, fat16, fat32, exfat };

// Cluster counts from which a FAT volume is FAT16 and FAT32.
constexpr uint32_t first_fat16_cluster_count = 4085;
constexpr uint32_t first_fat32_cluster_count = 65525;

// "FAT12", "FAT16", "FAT32" or "exFAT"; "" for a raw disc.
const char* volume_kind_name(VolumeKind kind);
// The FAT kind a cluster count gives by itself.
VolumeKind kind_of_cluster_count(uint64_t clusters);
// True for the three FAT kinds (inline: the status line asks for every
// sector a scan reads).
inline bool is_fat_kind(VolumeKind kind) {
    return kind == VolumeKind::fat12 || kind == VolumeKind::fat16 || kind == VolumeKind::fat32;
}
