/*
 * Remembers the deleted entries met during a directory walk and tells which of them owns a free
 * cluster. note_deleted_entry pushes entries onto a linked list; after the walk,
 * settle_deleted_owners builds a sorted array from it, which deleted_owner_of searches by halves.
 * The array points into the records of the list, so both are held until release_deleted_owners
 * frees them together.
 */
#include "fat/deleted_entries.h"

#include <algorithm>
#include <new>

#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "platform/memory.h"
#include "state/disc_state.h"
#include "state/long_name.h"

namespace {

struct DeletedOwner {
    uint32_t cluster;
    const FileRecord* record;
};

struct NotedEntry {
    FileRecord record;
    uint32_t cluster;
    NotedEntry* next;
};

// The deleted entries noted in this pass, newest first, and the owners
// settled from them, sorted by cluster.
NotedEntry* noted = nullptr;
uint32_t noted_count = 0;
DeletedOwner* owners = nullptr;
uint32_t owner_count = 0;

// Depends on the finished walk: a cluster that a live file took over since the deletion is known
// only once the live owners are in the map.
bool owns(const NotedEntry& entry) {
    return is_data_cluster(entry.cluster) && live_owner(entry.cluster) == nullptr &&
           fat_entry(entry.cluster) == 0;
}

}  // namespace

FileRecord* note_deleted_entry(const uint8_t* entry) {
    const uint8_t attribute = entry[entry_attribute];
    if (attribute == attribute_long_name || (attribute & attribute_volume)) return nullptr;
    const uint32_t first = first_cluster_of(entry);
    // The count also sizes the owners array later, so it must not wrap.
    if (first < 2 || first >= disc.fat.cluster_limit || noted_count == UINT32_MAX) return nullptr;
    void* block = allocate_block(sizeof(NotedEntry));
    // Out of memory: this entry names no cluster; the live entries report
    // the shortage.
    if (block == nullptr) return nullptr;
    NotedEntry* noted_entry = new (block) NotedEntry{};
    fill_file_record(noted_entry->record, entry);
    noted_entry->cluster = first;
    noted_entry->next = noted;
    noted = noted_entry;
    ++noted_count;
    return &noted_entry->record;
}

void settle_deleted_owners() {
    release_block(owners);
    owners = nullptr;
    owner_count = 0;
    if (noted_count == 0) return;
    // Sized for every noted entry; owner_count then counts those that qualify.
    owners = static_cast<DeletedOwner*>(allocate_block(sizeof(DeletedOwner) * noted_count));
    if (owners == nullptr) return;
    for (const NotedEntry* n = noted; n != nullptr; n = n->next)
        if (owns(*n)) owners[owner_count++] = DeletedOwner{n->cluster, &n->record};
    // The list is newest first: a stable sort keeps the walk's last entry
    // of a cluster first, so take the last of each run (the walk's first).
    std::stable_sort(
        owners, owners + owner_count,
        [](const DeletedOwner& a, const DeletedOwner& b) { return a.cluster < b.cluster; });
}

const FileRecord* deleted_owner_of(uint32_t cluster) {
    const DeletedOwner* begin = owners;
    const DeletedOwner* end = owners + owner_count;
    // For clusters 5, 5, 9, a search for 5 lands on the 9 and steps back to the second 5, the
    // entry noted first. A search for 7 steps back to a 5, which differs, and gives null.
    const DeletedOwner* at = std::upper_bound(
        begin, end, cluster, [](uint32_t c, const DeletedOwner& o) { return c < o.cluster; });
    if (at == begin || (at - 1)->cluster != cluster) return nullptr;
    return (at - 1)->record;
}

void for_each_deleted_entry(DeletedEntryVisit visit, void* context) {
    for (const NotedEntry* n = noted; n != nullptr; n = n->next)
        visit(n->record, n->cluster, context);
}

const FileRecord* cluster_owner(uint32_t cluster) {
    const FileRecord* owner = live_owner(cluster);
    if (owner != nullptr) return owner;
    if (disc.fat.kind == VolumeKind::exfat) return exfat_deleted_owner(cluster);
    return deleted_owner_of(cluster);
}

void release_deleted_owners() {
    while (noted != nullptr) {
        // The link is read before its node is released.
        NotedEntry* next = noted->next;
        release_block(noted);
        noted = next;
    }
    noted_count = 0;
    release_block(owners);
    owners = nullptr;
    owner_count = 0;
}
