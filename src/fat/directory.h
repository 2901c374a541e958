// The directory collection: the whole tree read into FileRecords and the
// ClusterMap, with the file and directory counts.
#pragma once
#include <cstdint>

struct FileRecord {
    char name[8];
    char extension[3];
    char end;  // always 0
    FileRecord* next;
};

int16_t collect_directory();
int16_t read_root_directory_sector(uint16_t entry_index);
int16_t read_subdirectory_sector(uint16_t first_cluster, uint16_t entry_index);
// Releases every table of the DirectoryMemoryCopy (program end, tests).
void release_directory_copy();
