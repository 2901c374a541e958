// The directory collection: the whole tree read into FileRecords and the
// ClusterMap, with the file and directory counts. Reads the FAT and every
// directory sector through the SectorBuffer; never writes the disc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fat/fat_table.h"
#include "state/directory_entry.h"

// The first cluster of a directory entry on this disc (with its high word on
// FAT32, the reserved top bits dropped).
uint32_t first_cluster_of(const uint8_t* entry);

// A collected entry. A deleted entry's record (deleted_entries.h) keeps E5h
// as its first name byte.
struct FileRecord {
    char name[8];
    char extension[3];
    char end;            // always 0
    uint32_t size;       // bytes, as the entry gives them
    uint32_t long_name;  // handle of its long name (long_names.h), 0 for none
    FileRecord* next;
};

inline bool is_deleted(const FileRecord& record) {
    return static_cast<uint8_t>(record.name[0]) == entry_deleted;
}

// The record's name as Ctrl-F takes it: "STORY.TXT", blanks dropped, "?"
// for a deleted entry's E5h (format_short_name; padded keeps the blanks).
void file_record_name(const FileRecord& record, char (&name)[short_name_size],
                      NameForm form = NameForm::trimmed);

// The name a list or message gives a file: its short name as Ctrl-F takes
// it, or on exFAT, which has none, its long name cut to `size` - 1 bytes.
void file_list_name(const FileRecord& record, char* text, size_t size);

// Reads the FAT and walks the tree from the boot sector in the SectorBuffer
// (position side 0, track 0, sector 1). 1 built (position back on the boot
// sector, the SectorBuffer holding the last sector read), 0 out of memory,
// -1 a sector could not be read, layout_unusable (fat_table.h): refuse the
// disc as unrecognised. On any result but 1 the whole copy is released.
int16_t collect_directory();
// A collected entry's chain into the ClusterMap: `record` takes the data
// cluster `first` (`directory` flags it as a directory's, a flag it keeps
// once set) and the chain from it is linked (link_chain).
void start_chain(uint32_t first, FileRecord* record, bool directory);
// Result of the directory-sector readers when the directory's cluster chain
// ends before entry i: nothing was read.
constexpr int16_t past_directory_end = 1;
// Reads the root directory sector holding entry i. 0, or -1 on a failed read.
int16_t read_root_directory_sector(uint16_t entry_index);
// Reads the sector of the subdirectory starting at first_cluster that holds
// entry i, following the ClusterMap links. 0, -1 on a failed read, or
// past_directory_end.
int16_t read_subdirectory_sector(uint32_t first_cluster, uint16_t entry_index);
// Entries a directory can hold: root_entries for the root (directory 0;
// on FAT32 the root's cluster chain);
// otherwise its clusters as the ClusterMap links them (a loop counted at most
// cluster_limit times) by the entries of a cluster, at most FFFFh.
uint16_t directory_capacity(uint32_t directory);
// read_root_directory_sector for directory 0, read_subdirectory_sector
// otherwise.
int16_t read_directory_sector(uint32_t directory, uint16_t entry_index);
// Steps of the pass: release the records and clear the counts and tables;
// append one record for a 32-byte directory entry (null when memory ran out).
// The long-name slots a walk meets before an entry (live or deleted) give
// that entry's record its long name (long_names.h) when they belong to it.
void reset_directory_copy();
FileRecord* add_file_record(const uint8_t* entry);
// Puts a record made elsewhere (an exFAT file's) at the end of the list.
void append_file_record(FileRecord* record);
// A record's name, extension and size from a 32-byte entry; no long name,
// `next` null.
void fill_file_record(FileRecord& record, const uint8_t* entry);
// Gives a data cluster to `record` as the first of its chain (flagged as a
// directory's when `directory`) and links the FAT chain after it; an empty
// file's cluster 0 (or 1) row only takes the record.
void start_chain(uint32_t first, FileRecord* record, bool directory);
// Releases every table of the DirectoryMemoryCopy (program end, tests).
void release_directory_copy();
