// The FAT of an MS-DOS disc: layout from the boot sector, the in-memory copy
// of the first FAT, entry decoding, the ClusterMap, and conversions between
// clusters, logical sectors and positions.
#pragma once
#include <cstdint>

struct FileRecord;

struct ClusterMapRow {
    FileRecord* owner = nullptr;
    uint16_t next_cluster = 0;
    uint16_t previous_cluster = 0;
};

int16_t load_fat();
uint16_t fat_entry(uint16_t cluster);
void link_chain(uint16_t start);
void go_to_logical_sector(uint16_t logical_sector);
void go_to_cluster(uint16_t cluster);
// The cluster of a logical sector, or no_cluster before the data area.
uint16_t cluster_of_position(uint16_t logical_sector);
// 2 <= cluster < cluster_limit.
bool is_data_cluster(uint16_t cluster);
