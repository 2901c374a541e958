#include "fat/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "disc/sector_access.h"
#include "fat/cross_links.h"
#include "fat/deleted_entries.h"
#include "fat/exfat_directory.h"
#include "fat/long_names.h"
#include "fat/record_pool.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/little_endian.h"
#include "state/logical_sector.h"
#include "state/long_name.h"
#include "state/position_steps.h"

namespace {

// One directory being walked. The walk keeps these on its own stack, so no
// nesting of directories can overflow the program's stack.
struct WalkFrame {
    uint32_t directory;                   // first cluster; 0 for the root
    uint16_t index;                       // next entry to visit
    uint16_t budget;                      // entries the directory can hold
    uint16_t return_side, return_sector;  // the parent's sector
    uint32_t return_track;
    // The cluster of the directory's chain read last, `chain_steps` from its
    // first (0: none yet).
    uint32_t chain_cluster = 0;
    uint32_t chain_steps = 0;
};

// The walk's memory for one pass: the frame stack, grown with the depth of
// the tree, one bit per cluster number for the directories already walked,
// and the bits that find the cross-linked clusters. Each frame above the
// root is a directory walked once, so the depth stays below cluster_limit.
struct WalkState {
    WalkFrame* frames = nullptr;
    uint8_t* bits = nullptr;
    uint8_t* walked = nullptr;
    uint8_t* cross_link_bits = nullptr;
    uint32_t depth = 0;
    uint32_t capacity = 0;
    bool out_of_memory = false;  // a directory was left unwalked for want of memory
};

WalkState walk;
// The long-name slots met since the last short entry of the directory walked.
LongNameRun slots;

// Directory sectors the walk has read, in runs of up to 32 KB: one transfer
// brings the sectors of the directory's contiguous clusters that the walk
// reads next, and the parent's sector that a subdirectory's walk returns to
// is mostly still held. Held only while a walk runs (nothing is written
// meanwhile).
constexpr uint32_t held_run_bytes = 32 * 1024;
constexpr uint32_t held_run_sectors = 64;
constexpr int held_run_count = 4;

struct HeldRun {
    uint32_t first;  // logical sector of the run's bytes
    uint32_t count;  // sectors held
    uint64_t used;   // when the walk last read from it
};

// Zeroed at load, with no initialiser to run: a run's bytes are touched only
// when it is read. A run is read only at the disc's own sector size (DOS
// refuses a transfer of many sectors at another), so held_run_bytes hold it.
struct HeldSectors {
    bool on;
    uint64_t uses;
    HeldRun runs[held_run_count];
    uint8_t bytes[held_run_count][held_run_bytes];
};

HeldSectors held;

void hold_directory_sectors(bool on) {
    held.on = on;
    held.uses = 0;
    for (HeldRun& run : held.runs) run = HeldRun{};
}

// The run held that holds `sector`, or null.
HeldRun* held_run_of(uint32_t sector) {
    for (HeldRun& run : held.runs)
        if (sector - run.first < run.count) return &run;
    return nullptr;
}

// The SectorBuffer from the run held, which holds `sector`.
int16_t copy_held_sector(HeldRun& run, uint32_t sector) {
    const uint32_t size = disc.geometry.bytes_per_sector;
    const auto k = static_cast<size_t>(&run - held.runs);
    std::memcpy(sector_buffer, held.bytes[k] + size_t{sector - run.first} * size, size);
    run.used = ++held.uses;
    disc.status.last_disc_error = 0;
    return 0;
}

// Reads the sector at the position into the SectorBuffer, as
// read_current_sector does; during a walk from the sectors held, or (when
// `following` sectors after it belong to the same directory) in one run with
// them. 0, or -1 with the status in last_disc_error.
int16_t read_directory_run(uint32_t following) {
    if (!held.on || disc.status.dos_format != 1) return read_current_sector();
    const uint32_t sector = logical_sector_of_position();
    if (HeldRun* run = held_run_of(sector)) return copy_held_sector(*run, sector);
    if (following == 0) return read_current_sector();
    HeldRun* oldest = &held.runs[0];
    for (HeldRun& run : held.runs)
        if (run.used < oldest->used) oldest = &run;
    const uint32_t count = std::min(
        {following + 1, held_run_sectors, held_run_bytes / disc.geometry.bytes_per_sector});
    oldest->count = 0;
    // A run that cannot be read whole is read sector by sector, for the
    // status of the sector asked for.
    const auto k = static_cast<size_t>(oldest - held.runs);
    if (read_drive_sectors(disc.position.drive, sector, static_cast<uint16_t>(count),
                           held.bytes[k]) != 0)
        return read_current_sector();
    oldest->first = sector;
    oldest->count = count;
    return copy_held_sector(*oldest, sector);
}

uint16_t entries_per_sector() {
    return static_cast<uint16_t>(disc.geometry.bytes_per_sector / entry_size);
}

uint16_t entries_per_cluster() {
    return static_cast<uint16_t>(entries_per_sector() * disc.fat.sectors_per_cluster);
}

void release_map() {
    release_cluster_runs(disc.fat.cluster_map);
    disc.fat.cluster_map = nullptr;
}

int16_t allocate_map() {
    disc.fat.cluster_map = allocate_cluster_runs(disc.fat.cluster_limit);
    return disc.fat.cluster_map != nullptr ? 1 : 0;
}

int16_t allocate_walk_state() {
    size_t bitmap_bytes = (disc.fat.cluster_limit + 7u) / 8;
    size_t cross_link_bytes = cross_link_bits_size();
    walk.bits = static_cast<uint8_t*>(allocate_zeroed_block(bitmap_bytes + cross_link_bytes));
    if (walk.bits == nullptr) return 0;
    walk.walked = walk.bits;
    walk.cross_link_bits = walk.walked + bitmap_bytes;
    walk.depth = 0;
    return grow_block(walk.frames, 0, walk.capacity, 16) ? 1 : 0;
}

void release_walk_state() {
    end_cross_link_pass();
    release_block(walk.frames);
    release_block(walk.bits);
    walk = WalkState{};
}

// Room for one more frame; false when memory ran out or the depth reached
// cluster_limit (more than any tree walked once can need).
bool room_for_frame() {
    if (walk.depth < walk.capacity) return true;
    if (walk.depth >= disc.fat.cluster_limit) return false;
    if (grow_block(walk.frames, walk.depth, walk.capacity, 16)) return true;
    walk.out_of_memory = true;
    return false;
}

bool walked(uint32_t cluster) {
    return walk.walked[cluster / 8] & (1u << (cluster % 8));
}

void mark_walked(uint32_t cluster) {
    walk.walked[cluster / 8] = static_cast<uint8_t>(walk.walked[cluster / 8] | 1u << (cluster % 8));
}

// Clusters of a subdirectory's chain in the ClusterMap, bounded so that a
// loop the links may hold still ends.
uint32_t chain_length(uint32_t first_cluster) {
    uint32_t count = 1;
    uint32_t cluster = first_cluster;
    while (next_in_chain(cluster) != 0 && count < disc.fat.cluster_limit) {
        cluster = next_in_chain(cluster);
        ++count;
    }
    return count;
}

void push_frame(uint32_t directory) {
    clear_long_name_run(slots);
    WalkFrame& frame = walk.frames[walk.depth++];
    frame = WalkFrame{directory,
                      0,
                      directory_capacity(directory),
                      disc.position.side,
                      disc.position.sector,
                      disc.position.track};
}

// Ends the directory on top of the stack. A subdirectory's parent finds its
// own sector in the SectorBuffer again.
int16_t finish_frame() {
    clear_long_name_run(slots);
    const WalkFrame& frame = walk.frames[--walk.depth];
    if (frame.directory == 0) return 0;
    disc.position.side = frame.return_side;
    disc.position.track = frame.return_track;
    disc.position.sector = frame.return_sector;
    return read_directory_run(0);
}

enum class Visit { next, stop, descend };

// The row the entry's record gives its first cluster, keeping the links and
// flag the map had for it; a cluster another chain holds is cross-linked.
ClusterRow first_cluster_row(uint32_t first, FileRecord* record, bool directory) {
    ClusterRow row = cluster_row(*disc.fat.cluster_map, first);
    reach_cluster(first, record, row.owner);
    row.owner = record;
    row.directory = row.directory || directory;
    return row;
}

void give_first_cluster(uint32_t first, FileRecord* record, bool directory) {
    set_cluster_row(*disc.fat.cluster_map, first, first_cluster_row(first, record, directory));
}

// Gives the record of a short entry the long name the slots before it spell,
// when they belong to it.
void attach_long_name(FileRecord& record, const uint8_t* entry) {
    const uint16_t* units = nullptr;
    const uint16_t count = long_name_of(slots, entry, units);
    if (count == 0) return;
    const uint8_t letter =
        entry[0] == entry_deleted ? restored_first_letter(entry, slots.checksum) : 0;
    keep_long_name(record, units, count, letter);
}

// Counts a live entry and flags a directory's first cluster. True when the
// entry is a directory to walk: a data cluster not flagged or walked before
// in this pass, so that no loop in the tree is walked twice.
bool count_entry(const uint8_t* entry, uint32_t first) {
    if ((entry[entry_attribute] & attribute_directory) == 0) {
        ++disc.directory.file_count;
        return false;
    }
    ++disc.directory.directory_count;
    if (!is_data_cluster(first)) return false;
    ClusterRow row = cluster_row(*disc.fat.cluster_map, first);
    const bool walkable = !row.directory && !walked(first);
    row.directory = true;
    set_cluster_row(*disc.fat.cluster_map, first, row);
    return walkable;
}

// Counts, flags and records one live entry and links its chain. `child` is
// the directory to walk next for Visit::descend.
Visit collect_entry(const uint8_t* entry, uint32_t& child) {
    uint32_t first = first_cluster_of(entry);
    bool walkable = count_entry(entry, first);
    if (disc.status.verbose == 1) {
        char name[short_name_size];
        format_short_name(entry, NameForm::padded, name);
        screen_print("\rProcessing %s", name);
    }
    FileRecord* record = add_file_record(entry);
    if (record == nullptr) {
        if (is_data_cluster(first)) give_first_cluster(first, nullptr, false);
        write_standard_error("\nNo room for filename storage!\n");
        return Visit::stop;
    }
    attach_long_name(*record, entry);
    start_chain(first, record, (entry[entry_attribute] & attribute_directory) != 0);
    if (!walkable || !room_for_frame()) return Visit::next;
    mark_walked(first);
    child = first;
    return Visit::descend;
}

Visit visit_short_entry(const uint8_t* entry, uint32_t& child) {
    if (entry[0] == entry_deleted) {
        if (FileRecord* record = note_deleted_entry(entry)) attach_long_name(*record, entry);
        return Visit::next;
    }
    if (entry[0] == entry_dot) return Visit::next;
    if (entry[0] == entry_end) return Visit::stop;
    if (entry[entry_attribute] & attribute_volume) return Visit::next;
    return collect_entry(entry, child);
}

// Long-name slots are gathered for the short entry that follows them; any
// short entry ends the run.
Visit visit_entry(const uint8_t* entry, uint32_t& child) {
    if (is_long_name_slot(entry)) {
        add_long_name_slot(slots, entry);
        return Visit::next;
    }
    const Visit visit = visit_short_entry(entry, child);
    clear_long_name_run(slots);
    return visit;
}

// One step of the walk: the next entry of the directory on top of the stack.
int16_t walk_step() {
    WalkFrame& frame = walk.frames[walk.depth - 1];
    if (frame.index >= frame.budget) return finish_frame();
    uint16_t slot = static_cast<uint16_t>(frame.index % entries_per_sector());
    if (slot == 0) {
        int16_t read = read_directory_sector(frame.directory, frame.index);
        if (read == past_directory_end) return finish_frame();
        if (read != 0) return -1;
    }
    ++frame.index;
    uint32_t child = 0;
    switch (visit_entry(sector_buffer + slot * entry_size, child)) {
        case Visit::next:
            return 0;
        case Visit::stop:
            return finish_frame();
        case Visit::descend:
            push_frame(child);
            return 0;
    }
    return 0;
}

// Walks a directory and everything below it, depth first. 0, or -1 when a
// sector could not be read. After a subdirectory the position is back on
// the sector that was current on entry; after the root it is not restored.
int16_t walk_directory(uint32_t directory) {
    walk.depth = 0;
    hold_directory_sectors(true);
    push_frame(directory);
    int16_t result = 0;
    while (walk.depth > 0 && result == 0) result = walk_step() != 0 ? -1 : 0;
    hold_directory_sectors(false);
    return result;
}

void release_file_records() {
    release_file_record_pool();
    release_long_names();
    disc.directory.file_records = nullptr;
    disc.directory.last_file_record = nullptr;
    disc.directory.file_count = 0;
    disc.directory.directory_count = 0;
}

// FAT32: the root is a cluster chain of its own, with no entry to own it.
void link_fat32_root() {
    if (disc.fat.kind != VolumeKind::fat32) return;
    mark_walked(disc.fat.root_cluster);
    reach_cluster(disc.fat.root_cluster, nullptr, nullptr);
    set_cluster_row(*disc.fat.cluster_map, disc.fat.root_cluster, ClusterRow{nullptr, 0, 0, true});
    link_chain(disc.fat.root_cluster);
}

int16_t build_directory_copy() {
    release_map();
    int16_t loaded = load_fat();
    if (loaded != 1) return loaded;
    if (allocate_map() == 0 || allocate_walk_state() == 0) return 0;
    reset_directory_copy();
    start_cross_link_pass(walk.cross_link_bits);
    if (disc.fat.kind == VolumeKind::exfat) {
        const int16_t walked_tree = collect_exfat_tree();
        if (walked_tree != 1) return walked_tree;
    } else {
        link_fat32_root();
        if (walk_directory(0) != 0) return -1;
    }
    if (disc.fat.cluster_map->out_of_memory || walk.out_of_memory) return 0;
    // A FAT sector the walk needed and could not read fails the collection,
    // as it does when the copy is read whole.
    if (unreadable_fat_sector_met()) return -1;
    settle_deleted_owners();
    disc.position.side = 0;
    disc.position.track = 0;
    disc.position.sector = 1;
    return 1;
}

}  // namespace

void start_chain(uint32_t first, FileRecord* record, bool directory) {
    if (!is_data_cluster(first)) return;
    link_chain_from(first, first_cluster_row(first, record, directory));
}

uint32_t first_cluster_of(const uint8_t* entry) {
    return directory_entry_first_cluster(entry, disc_fat_width()) & fat32_cluster_mask;
}

uint16_t directory_capacity(uint32_t directory) {
    if (directory == 0 && disc.fat.kind == VolumeKind::fat32) directory = disc.fat.root_cluster;
    if (directory == 0) return disc.fat.root_entries;
    if (!is_data_cluster(directory)) return 0;
    uint32_t entries = chain_length(directory) * entries_per_cluster();
    return static_cast<uint16_t>(std::min<uint32_t>(entries, 0xFFFF));
}

int16_t read_directory_sector(uint32_t directory, uint16_t entry_index) {
    if (directory == 0 && disc.fat.kind == VolumeKind::fat32) directory = disc.fat.root_cluster;
    return directory == 0 ? read_root_directory_sector(entry_index)
                          : read_subdirectory_sector(directory, entry_index);
}

int16_t collect_directory() {
    int16_t result = build_directory_copy();
    release_walk_state();
    if (result != 1) release_directory_copy();
    return result;
}

void reset_directory_copy() {
    release_file_records();
    release_exfat_tables();
    release_deleted_owners();
    release_cross_links();
    if (disc.fat.cluster_map != nullptr) clear_cluster_runs(*disc.fat.cluster_map);
}

void fill_file_record(FileRecord& record, const uint8_t* entry) {
    std::memcpy(record.name, entry, entry_name_length);
    std::memcpy(record.extension, entry + entry_name_length, entry_extension_length);
    record.end = 0;
    record.size = le32(entry + entry_size_field);
    record.long_name = 0;
    record.next = nullptr;
}

FileRecord* add_file_record(const uint8_t* entry) {
    void* room = take_file_record();
    if (room == nullptr) return nullptr;
    FileRecord* record = new (room) FileRecord{};
    fill_file_record(*record, entry);
    append_file_record(record);
    return record;
}

void append_file_record(FileRecord* record) {
    if (disc.directory.file_records == nullptr)
        disc.directory.file_records = record;
    else
        disc.directory.last_file_record->next = record;
    disc.directory.last_file_record = record;
}

int16_t read_root_directory_sector(uint16_t entry_index) {
    disc.position.side = disc.fat.root_side;
    disc.position.track = disc.fat.root_track;
    disc.position.sector = disc.fat.root_sector;
    const uint32_t k = entry_index / entries_per_sector();
    for (uint32_t step = k; step > 0; --step) step_to_next_sector();
    const uint32_t sectors =
        (disc.fat.root_entries + entries_per_sector() - 1u) / entries_per_sector();
    return read_directory_run(sectors > k ? sectors - k - 1 : 0) == 0 ? 0 : -1;
}

namespace {

// The cluster `steps` along the chain of directory `first`. The walk reads a
// directory's sectors in order, so its frame keeps the cluster it reached
// last and goes on from there, rather than walking a fragmented directory
// from its start for each sector. A chain linked since that reaches one of
// its clusters follows the same FAT entries from there, so the path up to
// the cluster kept stays as it was.
uint32_t directory_cluster_along(uint32_t first, uint32_t steps) {
    WalkFrame* frame = held.on && walk.depth > 0 ? &walk.frames[walk.depth - 1] : nullptr;
    if (frame == nullptr || frame->directory != first) return cluster_along_chain(first, steps);
    const bool go_on = frame->chain_cluster != 0 && steps >= frame->chain_steps;
    const uint32_t cluster =
        go_on ? cluster_along_chain(frame->chain_cluster, steps - frame->chain_steps)
              : cluster_along_chain(first, steps);
    frame->chain_cluster = cluster;
    frame->chain_steps = steps;
    return cluster;
}

}  // namespace

int16_t read_subdirectory_sector(uint32_t first_cluster, uint16_t entry_index) {
    if (!is_data_cluster(first_cluster)) return past_directory_end;
    uint16_t per_cluster = entries_per_cluster();
    const uint32_t cluster = directory_cluster_along(first_cluster, entry_index / per_cluster);
    if (cluster == 0) return past_directory_end;
    go_to_cluster(cluster);
    const uint32_t in_cluster = entry_index % per_cluster / entries_per_sector();
    for (uint32_t steps = in_cluster; steps > 0; --steps) step_to_next_sector();
    // The sectors after this one to the end of the run of clusters it lies in.
    const ClusterRun& run = run_holding(*disc.fat.cluster_map, cluster);
    const uint32_t later_clusters =
        disc.fat.cluster_map->gap ? 0 : run.first + run.length - 1u - cluster;
    const uint32_t following = later_clusters * disc.fat.sectors_per_cluster +
                               disc.fat.sectors_per_cluster - in_cluster - 1u;
    return read_directory_run(following) == 0 ? 0 : -1;
}

void release_directory_copy() {
    release_file_records();
    release_exfat_tables();
    release_deleted_owners();
    release_cross_links();
    release_map();
    release_fat_copy();
}

void file_record_name(const FileRecord& record, char (&name)[short_name_size], NameForm form) {
    uint8_t bytes[entry_name_length + entry_extension_length];
    std::memcpy(bytes, record.name, entry_name_length);
    std::memcpy(bytes + entry_extension, record.extension, entry_extension_length);
    format_short_name(bytes, form, name);
}

void file_list_name(const FileRecord& record, char* text, size_t size) {
    if (disc.fat.kind == VolumeKind::exfat) return file_display_name(record, text, size);
    char name[short_name_size];
    file_record_name(record, name);
    std::snprintf(text, size, "%s", name);
}
