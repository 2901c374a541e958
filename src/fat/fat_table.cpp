#include "fat/fat_table.h"

#include <algorithm>

#include "disc/sector_access.h"
#include "fat/fat_copies.h"
#include "platform/memory.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"

namespace {

// Boot sector fields used for the layout.

// A FAT whose cluster_limit is below this holds 12-bit entries.
constexpr uint16_t first_16_bit_limit = 0xFF7;

uint16_t boot_word(uint16_t offset) {
    return static_cast<uint16_t>(sector_buffer[offset] | sector_buffer[offset + 1] << 8);
}

// Logical sector numbers of the system area, counted wide so that no field
// combination can wrap.
struct SystemArea {
    uint32_t fat_count;
    uint32_t root_start;
    uint32_t data_start;
};

SystemArea read_layout_fields() {
    disc.sectors_per_cluster = sector_buffer[boot_sectors_per_cluster];
    disc.sectors_per_fat = boot_word(boot_sectors_per_fat);
    disc.root_entries = boot_word(boot_root_entries);
    disc.reserved_sectors = std::max<uint16_t>(boot_word(boot_reserved_sectors), 1);
    SystemArea area;
    area.fat_count = std::max<uint32_t>(sector_buffer[boot_fat_count], 1);
    area.root_start = disc.reserved_sectors + area.fat_count * disc.sectors_per_fat;
    // A root whose entries do not fill whole sectors still takes the last one.
    uint32_t root_bytes = disc.root_entries * 32u;
    uint32_t root_sectors = (root_bytes + disc.bytes_per_sector - 1) / disc.bytes_per_sector;
    area.data_start = area.root_start + root_sectors;
    return area;
}

// Sectors in the whole tracks of the geometry.
uint64_t geometry_capacity() {
    return uint64_t{sectors_on_track()} * (disc.max_side + 1u) * (disc.max_track + 1u);
}

void step_sectors(uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) step_to_next_sector();
}

int16_t allocate_fat_copy() {
    release_block(disc.fat_copy);
    disc.fat_copy = nullptr;
    disc.fat_copy_size = 0;
    uint32_t size = uint32_t{disc.sectors_per_fat} * disc.bytes_per_sector;
    // A FAT of no sectors still gets a block, so that it is not taken for a
    // shortage of memory; its entries all read as 0.
    disc.fat_copy = static_cast<uint8_t*>(allocate_block(std::max<uint32_t>(size, 1)));
    if (disc.fat_copy == nullptr) return 0;
    disc.fat_copy_size = size;
    return 1;
}

uint8_t fat_byte(uint32_t offset) {
    return offset < disc.fat_copy_size ? disc.fat_copy[offset] : 0;
}

}  // namespace

int16_t load_fat() {
    SystemArea area = read_layout_fields();
    uint64_t capacity = geometry_capacity();
    // Logical sector numbers are 16-bit: a data area that begins beyond them,
    // or not before the end of the disc, leaves nothing to number.
    if (disc.sectors_per_cluster == 0 || area.data_start >= capacity || area.data_start > 0xFFFF)
        return layout_unusable;
    if (allocate_fat_copy() == 0) return 0;
    disc.fat_count = static_cast<uint16_t>(area.fat_count);
    if (read_fat_in_use() != 1) return -1;
    compare_fat_copies();
    go_to_logical_sector(static_cast<uint16_t>(area.root_start));
    disc.root_side = disc.side;
    disc.root_track = disc.track;
    disc.root_sector = disc.sector;
    step_sectors(area.data_start - area.root_start);
    disc.first_data_sector = static_cast<uint16_t>(area.data_start);
    uint64_t clusters = (capacity - area.data_start) / disc.sectors_per_cluster;
    disc.cluster_limit =
        static_cast<uint16_t>(std::min<uint64_t>(clusters + 2, highest_cluster_limit));
    return 1;
}

FatWidth disc_fat_width() {
    return disc.cluster_limit >= first_16_bit_limit ? FatWidth::bits_16 : FatWidth::bits_12;
}

uint16_t fat_entry(uint16_t cluster) {
    if (disc.cluster_limit >= first_16_bit_limit) {
        uint32_t offset = 2u * cluster;
        return static_cast<uint16_t>(fat_byte(offset) | fat_byte(offset + 1) << 8);
    }
    uint32_t offset = 3u * cluster / 2;
    uint16_t word = static_cast<uint16_t>(fat_byte(offset) | fat_byte(offset + 1) << 8);
    return (cluster & 1) ? word >> 4 : word & 0x0FFF;
}

void link_chain(uint16_t start) {
    ClusterMapRow* map = disc.cluster_map;
    if (map == nullptr || start >= disc.cluster_limit) return;
    FileRecord* owner = map[start].owner;
    uint16_t current = start;
    for (uint32_t links = 0; links < disc.cluster_limit; ++links) {
        uint16_t next = fat_entry(current);
        if (next == 0 || next >= disc.cluster_limit) return;
        // Back at a cluster this chain already holds: the chain loops.
        if (next == start || (owner != nullptr && map[next].owner == owner)) return;
        map[current].next_cluster = next;
        map[next].owner = owner;
        map[next].previous_cluster = current;
        disc.directory_flags[next] = disc.directory_flags[current];
        current = next;
    }
}

void go_to_cluster(uint16_t cluster) {
    uint16_t logical =
        static_cast<uint16_t>((cluster - 2) * disc.sectors_per_cluster + disc.first_data_sector);
    go_to_logical_sector(logical);
}

uint16_t cluster_of_position(uint16_t logical_sector) {
    if (logical_sector < disc.first_data_sector || disc.sectors_per_cluster == 0) return no_cluster;
    uint32_t cluster = (logical_sector - disc.first_data_sector) / disc.sectors_per_cluster + 2u;
    // Past the last cluster every number means "no row": keep it off the marker.
    return static_cast<uint16_t>(std::min<uint32_t>(cluster, no_cluster - 1));
}

bool is_data_cluster(uint16_t cluster) {
    return disc.cluster_map != nullptr && cluster >= 2 && cluster < disc.cluster_limit;
}
