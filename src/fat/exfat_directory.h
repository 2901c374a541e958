// The directory tree of an exFAT volume: its entry sets read (the set
// checksum checked), the files and directories made FileRecords with their
// names in the long-name pool and their clusters in the ClusterMap (FAT
// chains, and NoFatChain files as contiguous runs), the allocation bitmap
// and the up-case table as owners of their own clusters, and the deleted
// sets as owners of the free clusters no live file holds. Reads the disc
// through the SectorBuffer; never writes it.
#pragma once
#include <cstdint>

struct FileRecord;

// The walk of the whole tree from the root cluster, into the tables the
// directory collection has made ready. 1 done, 0 out of memory, -1 a
// sector could not be read.
int16_t collect_exfat_tree();
// Forgets the bitmap, the up-case table and the deleted sets.
void release_exfat_tables();

// The allocation bitmap says the cluster is in use (true when no bitmap was
// read, so that nothing is taken for free on a guess).
bool exfat_cluster_in_use(uint32_t cluster);
// The deleted file whose set names a free cluster no live file holds, or null.
const FileRecord* exfat_deleted_owner(uint32_t cluster);
// The records standing for the allocation bitmap and the up-case table
// (null before a collection found them).
const FileRecord* exfat_bitmap_record();
const FileRecord* exfat_upcase_record();
// The first clusters of the bitmap and the up-case table (0 for none).
uint32_t exfat_bitmap_cluster();
uint32_t exfat_upcase_cluster();
// Clusters the bitmap marks in use.
uint32_t exfat_clusters_in_use();
// Entry sets whose checksum did not hold in the last collection.
uint32_t exfat_broken_sets();
// The valid data length of a collected file (its data length when it has
// none kept); exFAT files may be longer than their FileRecord's 32 bits.
uint64_t exfat_valid_length(const FileRecord& record);
uint64_t exfat_data_length(const FileRecord& record);

// A character through the volume's up-case table (its own value before one
// was read).
uint16_t exfat_upcase(uint16_t character);
// The first cluster of the file or directory a typed path names, "\" or "/"
// between its components, each compared through the up-case table; a "?"
// before the last component's name looks among the deleted sets. 0 for none.
uint32_t find_exfat_path(const char* path);
