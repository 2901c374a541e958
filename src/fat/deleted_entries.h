// Deleted entries as owners: a deleted file's entry still points at its
// first cluster, and when that cluster is free and no live file holds it,
// the status line and build a file name the deleted file. Kept apart from
// the ClusterMap, whose owners are always live records; reads the FAT copy.
#pragma once
#include <cstdint>

struct FileRecord;

// During the walk: a deleted entry (E5h) whose first cluster is a data
// cluster. Long-name parts and volume labels are skipped. The record kept,
// or null when the entry was not noted.
FileRecord* note_deleted_entry(const uint8_t* entry);
// After the walk: keeps the first deleted entry of each cluster that is free
// and has no live owner, ready for deleted_owner_of. Out of memory leaves
// no deleted owners at all.
void settle_deleted_owners();
// The deleted file that owns `cluster`, or null.
const FileRecord* deleted_owner_of(uint32_t cluster);
// Calls `visit` with the record and first cluster of each deleted entry
// noted in the last collection, newest first.
using DeletedEntryVisit = void (*)(const FileRecord& record, uint32_t first_cluster, void* context);
void for_each_deleted_entry(DeletedEntryVisit visit, void* context);
// The deleted file that begins at `cluster` (free, no live owner): the
// deleted entry's on FAT, the deleted set's on exFAT; null for none.
const FileRecord* deleted_file_starting_at(uint32_t cluster);
// The collected file that owns `cluster`, else the deleted one, or null.
const FileRecord* cluster_owner(uint32_t cluster);
void release_deleted_owners();
