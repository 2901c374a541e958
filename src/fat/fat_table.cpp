#include "fat/fat_table.h"

#include <algorithm>

#include "disc/sector_access.h"
#include "fat/cross_links.h"
#include "fat/exfat_volume.h"
#include "fat/fat_copies.h"
#include "platform/memory.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"
#include "state/little_endian.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"

namespace {

// The FAT32 ExtFlags bit: only the FAT its low bits name is in use.
constexpr uint16_t mirroring_off = 0x0080;

FatAreas read_layout_fields() {
    // FAT32 or not is known now; FAT12 or FAT16 once the clusters are counted.
    disc.fat.kind = boot_fat_kind(sector_buffer, 0);
    if (disc.fat.kind == VolumeKind::fat32) disc.geometry.wide = 1;
    const FatAreas areas = boot_fat_areas(sector_buffer, disc.geometry.bytes_per_sector);
    disc.fat.sectors_per_cluster = sector_buffer[boot_sectors_per_cluster];
    disc.fat.sectors_per_fat = areas.sectors_per_fat;
    disc.fat.root_entries = static_cast<uint16_t>(areas.root_entries);
    disc.fat.reserved_sectors = areas.reserved_sectors;
    return areas;
}

void step_sectors(uint64_t count) {
    for (uint64_t k = 0; k < count; ++k) step_to_next_sector();
}

// FAT sectors worth reading: all of them on a small disc; on a wide one
// only those holding entries below cluster_limit.
uint32_t fat_sectors_to_read() {
    if (disc.geometry.wide == 0) return disc.fat.sectors_per_fat;
    uint64_t bytes = uint64_t{disc.fat.cluster_limit} * fat_entry_length(disc_fat_width());
    uint64_t sectors =
        (bytes + disc.geometry.bytes_per_sector - 1) / disc.geometry.bytes_per_sector;
    return static_cast<uint32_t>(std::min<uint64_t>(sectors, disc.fat.sectors_per_fat));
}

// A FAT32 copy above this size is not held whole: its sectors are read
// through a cache of fat_cache_slots sectors when an entry is asked for,
// so that memory does not grow with the cluster count. (Entries of 32 bits
// never straddle two sectors.)
constexpr uint64_t largest_held_fat = 16u << 20;
constexpr uint32_t fat_cache_slots = 64;
constexpr uint32_t no_fat_sector = UINT32_MAX;

struct FatSectorCache {
    uint8_t* bytes = nullptr;  // fat_cache_slots sectors
    uint32_t sectors[fat_cache_slots];
    // Whether a sector could not be read since the copy was loaded, and the
    // status of the first that could not.
    bool met_unreadable = false;
    uint16_t unreadable_status = 0;
};

FatSectorCache fat_cache;

void forget_cached_sectors() {
    std::fill_n(fat_cache.sectors, fat_cache_slots, no_fat_sector);
}

// FAT sector k of the copy in use, through the cache; null when unreadable.
const uint8_t* cached_fat_sector(uint32_t k) {
    const uint32_t slot = k % fat_cache_slots;
    uint8_t* bytes = fat_cache.bytes + slot * disc.geometry.bytes_per_sector;
    if (fat_cache.sectors[slot] == k) return bytes;
    const uint16_t status = read_fat_sector_aside(k, bytes);
    fat_cache.sectors[slot] = status == 0 ? k : no_fat_sector;
    if (status == 0) return bytes;
    if (!fat_cache.met_unreadable) fat_cache.unreadable_status = status;
    fat_cache.met_unreadable = true;
    return nullptr;
}

int16_t allocate_fat_copy(uint32_t sectors) {
    release_fat_copy();
    uint64_t size = uint64_t{sectors} * disc.geometry.bytes_per_sector;
    if (size > UINT32_MAX) return 0;
    if ((disc.fat.kind == VolumeKind::fat32 || disc.fat.kind == VolumeKind::exfat) &&
        size > largest_held_fat) {
        fat_cache.bytes = static_cast<uint8_t*>(
            allocate_block(size_t{fat_cache_slots} * disc.geometry.bytes_per_sector));
        if (fat_cache.bytes == nullptr) return 0;
        forget_cached_sectors();
        fat_cache.met_unreadable = false;
    } else {
        // A FAT of no sectors still gets a block, so that it is not taken
        // for a shortage of memory; its entries all read as 0.
        disc.fat.fat_copy = static_cast<uint8_t*>(allocate_block(std::max<uint64_t>(size, 1)));
        if (disc.fat.fat_copy == nullptr) return 0;
    }
    disc.fat.fat_copy_size = static_cast<uint32_t>(size);
    return 1;
}

// cluster_limit and the volume kind from the volume's cluster count (the
// boot sector still in the SectorBuffer).
void set_cluster_limit(uint64_t clusters) {
    disc.fat.count_kind = kind_of_cluster_count(clusters);
    disc.fat.kind = boot_fat_kind(sector_buffer, clusters);
    uint64_t highest = highest_cluster_limit;
    // On FAT32 a cluster has a row only where the FAT has its entry: that
    // bounds the tables by the FAT the volume really holds.
    if (disc.fat.kind == VolumeKind::fat32)
        highest =
            std::min<uint64_t>(highest_fat32_cluster_limit, uint64_t{disc.fat.sectors_per_fat} *
                                                                disc.geometry.bytes_per_sector / 4);
    disc.fat.cluster_limit = static_cast<uint32_t>(std::min<uint64_t>(clusters + 2, highest));
}

// FAT32: the FAT in use (ExtFlags) and the root cluster; false when either
// names something the volume does not have.
bool take_fat32_fields(uint64_t fat_count) {
    disc.fat.active_fat = 0;
    disc.fat.root_cluster = 0;
    if (disc.fat.kind != VolumeKind::fat32) return true;
    uint16_t flags = le16(sector_buffer + boot_fat32_ext_flags);
    if (flags & mirroring_off) disc.fat.active_fat = flags & 0x0F;
    disc.fat.root_cluster = le32(sector_buffer + boot_fat32_root_cluster) & fat32_cluster_mask;
    return disc.fat.active_fat < fat_count && disc.fat.root_cluster >= 2 &&
           disc.fat.root_cluster < disc.fat.cluster_limit;
}

void keep_root_position(const FatAreas& area) {
    if (disc.fat.kind != VolumeKind::fat32 && disc.fat.kind != VolumeKind::exfat) {
        disc.fat.root_side = disc.position.side;
        disc.fat.root_track = disc.position.track;
        disc.fat.root_sector = disc.position.sector;
        step_sectors(area.data_start - area.root_start);
        return;
    }
    go_to_cluster(disc.fat.root_cluster);
    disc.fat.root_side = disc.position.side;
    disc.fat.root_track = disc.position.track;
    disc.fat.root_sector = disc.position.sector;
    go_to_logical_sector(disc.fat.first_data_sector);
}

// The FAT copies and the root's position of an exFAT volume, whose layout
// its own boot sector gives.
int16_t load_exfat_fat() {
    if (!take_exfat_layout()) return layout_unusable;
    if (disc.fat.fat_in_use == fat_copy_of_boot_sector) disc.fat.fat_in_use = disc.fat.active_fat;
    const uint32_t sectors = fat_sectors_to_read();
    if (allocate_fat_copy(sectors) == 0) return 0;
    if (read_fat_in_use(sectors) != 1) return -1;
    compare_fat_copies(sectors);
    keep_root_position(FatAreas{});
    return 1;
}

}  // namespace

uint64_t volume_capacity() {
    if (disc.geometry.logical_sectors != 0) return disc.geometry.logical_sectors;
    return uint64_t{sectors_on_track()} * (disc.geometry.max_side + 1u) *
           (disc.geometry.max_track + 1u);
}

int16_t load_fat() {
    if (disc.fat.kind == VolumeKind::exfat) return load_exfat_fat();
    FatAreas area = read_layout_fields();
    uint64_t capacity = volume_capacity();
    // A data area that begins beyond the numbers the disc can hold, or not
    // before the end of the volume, leaves nothing to number.
    uint64_t highest_start = disc.geometry.wide != 0 ? UINT32_MAX : 0xFFFF;
    if (disc.fat.sectors_per_cluster == 0 || area.data_start >= capacity ||
        area.data_start > highest_start)
        return layout_unusable;
    disc.fat.first_data_sector = static_cast<uint32_t>(area.data_start);
    set_cluster_limit((capacity - area.data_start) / disc.fat.sectors_per_cluster);
    if (!take_fat32_fields(area.fat_count)) return layout_unusable;
    disc.fat.fat_count = static_cast<uint16_t>(area.fat_count);
    if (disc.fat.fat_in_use == fat_copy_of_boot_sector) disc.fat.fat_in_use = disc.fat.active_fat;
    uint32_t sectors = fat_sectors_to_read();
    if (allocate_fat_copy(sectors) == 0) return 0;
    if (read_fat_in_use(sectors) != 1) return -1;
    compare_fat_copies(sectors);
    go_to_logical_sector(static_cast<uint32_t>(area.root_start));
    keep_root_position(area);
    return 1;
}

void release_fat_copy() {
    release_block(disc.fat.fat_copy);
    disc.fat.fat_copy = nullptr;
    release_block(fat_cache.bytes);
    fat_cache.bytes = nullptr;
    disc.fat.fat_copy_size = 0;
}

bool unreadable_fat_sector_met() {
    if (!fat_cache.met_unreadable) return false;
    disc.status.last_disc_error = fat_cache.unreadable_status;
    return true;
}

uint32_t fat_entry(uint32_t cluster) {
    const bool exfat = disc.fat.kind == VolumeKind::exfat;  // entries of all 32 bits
    const uint64_t offset = uint64_t{cluster} * 4;
    if (fat_cache.bytes == nullptr) {
        if (!exfat)
            return fat_entry_in(disc.fat.fat_copy, disc.fat.fat_copy_size, cluster,
                                disc_fat_width());
        return offset + 4 <= disc.fat.fat_copy_size ? le32(disc.fat.fat_copy + offset) : 0;
    }
    if (offset + 4 > disc.fat.fat_copy_size) return 0;
    const uint8_t* sector =
        cached_fat_sector(static_cast<uint32_t>(offset / disc.geometry.bytes_per_sector));
    if (sector == nullptr) return 0;
    const uint8_t* at = sector + offset % disc.geometry.bytes_per_sector;
    return exfat ? le32(at) : fat_entry_value(at, cluster, FatWidth::bits_32);
}

uint8_t fat_byte(uint32_t offset) {
    if (offset >= disc.fat.fat_copy_size) return 0;
    if (fat_cache.bytes == nullptr) return disc.fat.fat_copy[offset];
    const uint8_t* sector = cached_fat_sector(offset / disc.geometry.bytes_per_sector);
    return sector == nullptr ? 0 : sector[offset % disc.geometry.bytes_per_sector];
}

namespace {

// FAT entries as a chain walk reads them: from the copy held whole, decoded
// inline at the disc's width, or through fat_entry when the copy is read
// aside or is exFAT's.
struct ChainEntries {
    const uint8_t* fat = disc.fat.fat_copy;
    uint32_t size = disc.fat.fat_copy_size;
    FatWidth width = disc_fat_width();
    bool held = fat_cache.bytes == nullptr && disc.fat.kind != VolumeKind::exfat;

    uint32_t operator()(uint32_t cluster) const {
        return held ? fat_entry_in(fat, size, cluster, width) : fat_entry(cluster);
    }
};

// Links the chain from `start`, whose row is `head`; the head is written
// with the stretch after it, or alone when the chain goes nowhere and it is
// not in the map yet.
void link_chain_with_head(uint32_t start, const ClusterRow& head, bool head_in_map) {
    ClusterRuns& map = *disc.fat.cluster_map;
    FileRecord* const owner = head.owner;
    // The stretch of clusters that follow one another, from `start` on,
    // written to the map as one run when the chain turns or ends. Each
    // cluster the chain reaches takes its owner, its directory flag and the
    // cluster before it; the last keeps the next it had (old_next).
    ClusterRow stretch{owner, 0, head.previous, head.directory};
    uint32_t stretch_first = start;
    uint32_t stretch_count = 1;
    uint32_t old_next = head.next;
    bool linked = false;
    uint32_t current = start;
    const ChainEntries entry_of;
    for (uint32_t links = 0; links < disc.fat.cluster_limit; ++links) {
        const uint32_t next = entry_of(current);
        if (next == 0 || next >= disc.fat.cluster_limit) break;
        const bool in_stretch = next - stretch_first < stretch_count;
        const ClusterRow reached = in_stretch ? ClusterRow{} : cluster_row(map, next);
        FileRecord* holder = in_stretch ? owner : reached.owner;
        // Back at a cluster this chain already holds: the chain loops.
        if (next == start || (owner != nullptr && holder == owner)) break;
        reach_cluster(next, owner, holder);
        linked = true;
        if (next == stretch_first + stretch_count) {
            ++stretch_count;
        } else {
            stretch.next = next;
            assign_cluster_run(map, stretch_first, stretch_count, stretch);
            stretch_first = next;
            stretch_count = 1;
            stretch.previous = current;
        }
        // A cluster of the stretch reached again has its next in the map.
        old_next = in_stretch ? cluster_row(map, next).next : reached.next;
        current = next;
    }
    if (!linked && head_in_map) return;
    stretch.next = old_next;
    assign_cluster_run(map, stretch_first, stretch_count, stretch);
}

}  // namespace

void link_chain(uint32_t start) {
    if (!is_data_cluster(start)) return;
    link_chain_with_head(start, cluster_row(*disc.fat.cluster_map, start), true);
}

void link_chain_from(uint32_t start, const ClusterRow& head) {
    if (!is_data_cluster(start)) return;
    link_chain_with_head(start, head, false);
}

void map_contiguous_run(uint32_t first, uint32_t count, FileRecord* owner, bool directory) {
    if (!is_data_cluster(first)) return;
    const uint32_t end =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + count, disc.fat.cluster_limit));
    ClusterRuns& map = *disc.fat.cluster_map;
    for (uint32_t cluster = first; cluster < end; ++cluster)
        reach_cluster(cluster, owner, cluster_row(map, cluster).owner);
    assign_cluster_run(map, first, end - first, ClusterRow{owner, 0, 0, directory});
}

uint32_t cluster_along_chain(uint32_t cluster, uint32_t steps) {
    while (steps > 0) {
        if (!is_data_cluster(cluster)) return 0;
        const ClusterRun& run = run_holding(*disc.fat.cluster_map, cluster);
        if (disc.fat.cluster_map->gap) return 0;
        const uint32_t within = run.first + run.length - 1u - cluster;
        if (steps <= within) return cluster + steps;
        steps -= within + 1;
        cluster = run.next;
    }
    return cluster;
}

void go_to_cluster(uint32_t cluster) {
    go_to_logical_sector(fit_position(first_sector_of_cluster(cluster)));
}

uint32_t cluster_of_position(uint32_t logical_sector) {
    if (logical_sector < disc.fat.first_data_sector || disc.fat.sectors_per_cluster == 0)
        return cluster_marker();
    uint32_t cluster =
        (logical_sector - disc.fat.first_data_sector) / disc.fat.sectors_per_cluster + 2u;
    // Past the last cluster every number means "no row": keep it off the marker.
    return std::min<uint32_t>(cluster, cluster_marker() - 1);
}
