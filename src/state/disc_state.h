// The disc being edited: one DiscState and the SectorBuffer, alive for the run.
// Reads nothing; every subsystem reads and writes these records directly.
// Includes nothing above state/, so it sits at the bottom of the graph.
#pragma once
#include <cstdint>

#include "state/volume_kind.h"

struct FileRecord;
struct ClusterMapRow;

// `cluster` value when the current sector lies before the data area or no
// cluster is known. FAT16 clusters reach FFF6h, so the marker is its own
// value and cluster numbers are compared unsigned. FAT32 clusters reach
// 0FFFFFF6h: there the marker is no_fat32_cluster (see cluster_marker).
// fat_in_use before a disc's FAT is loaded: the copy its boot sector names
// (the first, or on FAT32 the one ExtFlags names).
constexpr uint16_t fat_copy_of_boot_sector = 0xFFFF;

constexpr uint16_t no_cluster = 0xFFFF;
constexpr uint32_t no_fat32_cluster = 0xFFFFFFFF;

// Where the editor stands on the disc, and the section and entry point of
// the sector view.
struct DiscPosition {
    uint16_t drive = 0;
    uint16_t side = 0;
    uint32_t track = 0;
    uint16_t sector = 0;
    uint32_t cluster = no_cluster;
    uint16_t view_section = 0;
    uint16_t entry_section = 0;
    uint16_t entry_offset = 0;
};

// The disc's shape: sector size, sectors, sides and tracks.
struct DiscGeometry {
    uint16_t bytes_per_sector = 0;
    uint16_t first_sector = 0;
    uint16_t sectors_per_track = 0;  // number of the last sector on a track
    uint16_t max_side = 0;
    uint32_t max_track = 0;
    // The volume's sector count from the boot sector (16-bit field, else the
    // 32-bit one); 0 when neither gives it.
    uint32_t logical_sectors = 0;
    // 1 when the disc has more than 65,535 sectors or a 32-bit FAT: positions,
    // clusters and counts are then 32-bit; otherwise 16-bit as they always were.
    uint16_t wide = 0;
};

// The last disc statuses and what kind of disc this is.
struct DiscStatus {
    uint16_t last_disc_error = 0;
    uint16_t last_disc_failure = 0;
    uint16_t raw_format = 0;
    uint16_t dos_format = 0;
    uint16_t verbose = 0;
};

// The FAT layout from the boot sector, the FAT copy in memory and the
// ClusterMap built from it.
struct FatLayout {
    uint32_t reserved_sectors = 0;  // exFAT: the FAT offset
    uint16_t sectors_per_cluster = 0;
    uint32_t first_data_sector = 0;
    uint32_t sectors_per_fat = 0;
    uint16_t root_entries = 0;
    uint32_t cluster_limit = 0;
    uint16_t root_side = 0;
    uint32_t root_track = 0;
    uint16_t root_sector = 0;
    uint16_t fat_count = 0;                   // FAT copies the boot sector gives
    uint16_t fat_in_use = 0;                  // the copy the collection reads (0: the first)
    uint32_t differing_fat_sectors = 0;       // FAT sectors where a copy differs from the first
    VolumeKind kind = VolumeKind::raw;        // what the boot sector and cluster count make it
    VolumeKind count_kind = VolumeKind::raw;  // the FAT kind the cluster count alone gives
    uint16_t active_fat = 0;                  // the FAT copy read (FAT32 with mirroring off)
    uint32_t root_cluster = 0;                // FAT32: first cluster of the root directory
    uint8_t* fat_copy = nullptr;
    uint32_t fat_copy_size = 0;  // bytes held by fat_copy
    ClusterMapRow* cluster_map = nullptr;
    uint8_t* directory_flags = nullptr;
};

// The DirectoryMemoryCopy: the collected file records and their counts.
struct DirectoryCopy {
    FileRecord* file_records = nullptr;
    FileRecord* last_file_record = nullptr;
    uint32_t file_count = 0;
    uint32_t directory_count = 0;
};

struct DiscState {
    DiscPosition position;
    DiscGeometry geometry;
    DiscStatus status;
    FatLayout fat;
    DirectoryCopy directory;
};

extern DiscState disc;

constexpr int sector_buffer_size = 4096;
extern uint8_t sector_buffer[sector_buffer_size];

// Sectors on one track: sectors_per_track - first_sector + 1. (These three
// run for every sector a scan reads, so they are inline.)
inline uint16_t sectors_on_track() {
    return static_cast<uint16_t>(disc.geometry.sectors_per_track - disc.geometry.first_sector + 1);
}

// A position number as the disc's arithmetic holds it: whole on a wide
// disc, its low 16 bits otherwise (the wrap every small disc always had).
inline uint32_t fit_position(uint64_t value) {
    return disc.geometry.wide != 0 ? static_cast<uint32_t>(value)
                                   : static_cast<uint32_t>(value & 0xFFFF);
}

// The `cluster` marker of this disc: no_fat32_cluster on FAT32 and exFAT,
// else no_cluster.
inline uint32_t cluster_marker() {
    return disc.fat.kind == VolumeKind::fat32 || disc.fat.kind == VolumeKind::exfat
               ? no_fat32_cluster
               : no_cluster;
}

// 1 for sectors of 128 and 256 bytes, else one per 256 bytes (up to 16).
uint16_t section_count();

// Puts DiscState and the SectorBuffer back to their start values (the FAT
// and directory tables are forgotten, not released: see reset_program_state).
void reset_disc_state();
