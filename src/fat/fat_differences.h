// Which FAT entries differ between the copies, whose files they belong to in
// each copy, and which copy's chain of each such file agrees with the size in
// its entry. Reads every FAT copy from the disc (the one in use from memory)
// and the ClusterMap for the files' first clusters; never writes the disc.
#pragma once
#include <cstdint>

#include "fat/page_lines.h"

struct FileRecord;

// Copies compared at most (a boot sector may claim more; the rest are left out).
constexpr uint16_t compared_copies_max = 4;

// A cluster whose entry is not the same in every copy.
struct DifferingCluster {
    uint32_t cluster;
    uint32_t entries[compared_copies_max];
    // The file whose chain holds it in each copy, or null.
    const FileRecord* owners[compared_copies_max];
};

// A file that owns a differing cluster in some copy, with the length of its
// chain in each copy.
struct DifferingFile {
    const FileRecord* record;
    uint32_t first_cluster;
    bool directory;
    uint32_t wanted;  // clusters its size needs (0 for a directory)
    uint32_t chain_clusters[compared_copies_max];
    bool loops[compared_copies_max];  // the chain never ends in that copy
};

struct FatDifferences {
    uint16_t copies = 0;
    uint32_t unreadable_sectors = 0;       // FAT sectors read as zeros
    DifferingCluster* clusters = nullptr;  // by cluster number
    uint32_t cluster_count = 0;
    DifferingFile* files = nullptr;  // by first cluster
    uint32_t file_count = 0;
};

// Compares the copies of the disc's FAT. 1 done (the position is back where
// it was), 0 out of memory (nothing held).
int16_t find_fat_differences(FatDifferences& differences);
void release_fat_differences(FatDifferences& differences);
// The lines of the differences page: for each file a verdict line
// ("STORY.TXT: FAT 2 agrees with its size (11 clusters), FAT 1 does not (3)")
// going to its first cluster, then its differing clusters with each copy's
// entry and owner; last the differing clusters no file holds.
void difference_lines(const FatDifferences& differences, PageLines& page);
