// The FAT of an MS-DOS disc: layout from the boot sector, the in-memory copy
// of the FAT copy in use, entry decoding, the ClusterMap, and conversions
// between clusters, logical sectors and positions. Reads the boot sector in the
// SectorBuffer and FAT sectors from the disc; never writes the disc.
#pragma once
#include <cstdint>

#include "fat/cluster_runs.h"
#include "fat/entry_decode.h"
#include "state/disc_state.h"

struct FileRecord;

// Result of load_fat and collect_directory when the boot sector describes a
// layout that cannot be used (0 sectors per cluster, or a system area as large
// as the disc): the disc is refused as unrecognised, with no disc error report.
constexpr int16_t layout_unusable = -2;

// Highest cluster_limit: FFF7h and above are the bad and end marks of a
// 16-bit FAT, so they always end a chain; 0FFFFFF7h and above on FAT32.
constexpr uint16_t highest_cluster_limit = fat16_bad_cluster;
constexpr uint32_t highest_fat32_cluster_limit = fat32_bad_cluster;

// Derives the layout from the boot sector in the SectorBuffer (position side
// 0, track 0, sector 1), reads the FAT copy in use (whole into fat_copy; on a
// large FAT32 or exFAT volume its sectors are read through a cache when asked
// for) and compares the copies (fat_copies.h: a FAT not held is compared
// later). 1 done (position on the first data sector), 0 out of memory, -1 a
// sector of the copy held could not be read, layout_unusable.
int16_t load_fat();
// The sectors of the volume: the boot sector's count, or without one the
// whole tracks of the geometry.
uint64_t volume_capacity();
// The entry width of the disc's FAT: its kind's, or on a disc of no FAT
// kind the width its cluster_limit would need.
inline FatWidth disc_fat_width() {
    if (disc.fat.kind == VolumeKind::exfat) return FatWidth::bits_32;
    if (is_fat_kind(disc.fat.kind)) return fat_width_of(disc.fat.kind);
    return small_fat_width(disc.fat.cluster_limit);
}
// FAT entry n (28 bits on FAT32, all 32 on exFAT); bytes beyond the FAT
// copy, and those of a sector of a copy not held that cannot be read, read
// as 0.
uint32_t fat_entry(uint32_t cluster);
// True when a sector of a FAT copy not held could not be read since it was
// loaded; last_disc_error then says why the first one could not.
bool unreadable_fat_sector_met();
// Byte `offset` of the FAT copy in use (0 beyond it), held or read aside.
uint8_t fat_byte(uint32_t offset);
// Forgets the FAT copy in use (held whole, or its cache of sectors).
void release_fat_copy();
// Carries the owner and directory flag of row `start` along its chain. Ends
// at a free, end, bad or out-of-range entry, at a cluster this chain already
// holds (a loop), and after cluster_limit links.
void link_chain(uint32_t start);
// The same for a chain whose first cluster `start` takes the row `head`,
// not yet in the map: written with the stretch that follows it.
void link_chain_from(uint32_t start, const ClusterRow& head);
// Gives the `count` clusters from `first` (cut at cluster_limit) to `owner`
// as one chain in order, with no FAT links: a file stored contiguously whose
// FAT entries do not describe it. `directory` flags them as a directory's.
void map_contiguous_run(uint32_t first, uint32_t count, FileRecord* owner, bool directory);
// The logical sector where a data cluster begins (wide: a cluster may lie
// past what 32 bits of position hold).
inline uint64_t first_sector_of_cluster(uint32_t cluster) {
    return (uint64_t{cluster} - 2) * disc.fat.sectors_per_cluster + disc.fat.first_data_sector;
}
void go_to_cluster(uint32_t cluster);
// The cluster of a logical sector, or cluster_marker() before the data area.
// Sectors past the last whole cluster give cluster_limit or above.
uint32_t cluster_of_position(uint32_t logical_sector);
// 2 <= cluster < cluster_limit, and the ClusterMap is held.
inline bool is_data_cluster(uint32_t cluster) {
    return disc.fat.cluster_map != nullptr && cluster >= 2 && cluster < disc.fat.cluster_limit;
}

// The ClusterMap as the rest of the program reads it (its rows stay private
// to the FAT model, which fills them). Every query takes any cluster number:
// outside the data clusters, or with no map held, it answers null, 0 or false.
inline bool has_cluster_map() {
    return disc.fat.cluster_map != nullptr;
}
// Everything the map holds of one cluster (all empty outside it).
inline ClusterRow cluster_row_of(uint32_t cluster) {
    return is_data_cluster(cluster) ? cluster_row(*disc.fat.cluster_map, cluster) : ClusterRow{};
}
// The collected file or directory whose chain holds the cluster; null for
// free clusters, the root's chain and clusters no chain reaches.
// (These two run for every sector a scan reads. No run lies outside the data
// clusters, and a gap's found run is all zeros but its span, so they need no
// range test.)
inline FileRecord* live_owner(uint32_t cluster) {
    return has_cluster_map() ? run_holding(*disc.fat.cluster_map, cluster).owner : nullptr;
}
// The cluster after (before) this one in its owner's chain; 0 at the end.
inline uint32_t next_in_chain(uint32_t cluster) {
    return cluster_row_of(cluster).next;
}
inline uint32_t previous_in_chain(uint32_t cluster) {
    return cluster_row_of(cluster).previous;
}
// The cluster `steps` links after `cluster` along its chain (whole runs at a
// time), or 0 when the chain ends first.
uint32_t cluster_along_chain(uint32_t cluster, uint32_t steps);
// A cluster of a directory's chain (the root's on FAT32 included).
inline bool is_directory_cluster(uint32_t cluster) {
    return has_cluster_map() && run_holding(*disc.fat.cluster_map, cluster).directory != 0;
}
