#include "editor/cursor_decoding.h"

#include <cstring>

#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/entry_decode.h"
#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/exfat_entry.h"
#include "state/little_endian.h"
#include "state/logical_sector.h"
#include "state/long_name.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t decoding_row = 20;
constexpr uint8_t decoding_attribute = 0x1B;

enum class SectorKind { other, directory, fat };

struct Decoding {
    SectorKind kind = SectorKind::other;
    uint32_t fat_sector_start = 0;  // FAT byte of the sector's first byte
};

Decoding decoding;
bool row_written = false;  // row 20 holds a decoding from this pass or the last

// The sectors between the FATs and the data area: FAT12 and FAT16's root
// (exFAT's root is a cluster chain, and these sectors only align the heap).
bool is_root_directory_sector(uint32_t logical, uint32_t fats_end) {
    return disc.fat.kind != VolumeKind::exfat && logical >= fats_end &&
           logical < disc.fat.first_data_sector;
}

bool is_subdirectory_sector(uint32_t logical) {
    const uint32_t cluster = cluster_of_position(logical);
    return is_directory_cluster(cluster);
}

// A FAT entry whose bytes run past the sector takes them from the FAT copy
// in use.
uint8_t fat_byte_near(uint32_t offset) {
    const uint32_t in_sector = offset - decoding.fat_sector_start;
    if (offset >= decoding.fat_sector_start && in_sector < disc.geometry.bytes_per_sector)
        return sector_buffer[in_sector];
    return fat_byte(offset);
}

void describe_fat_byte(uint32_t byte_in_sector, bool high_digit, char* text, size_t size) {
    const FatWidth width = disc_fat_width();
    const uint32_t cluster =
        fat_entry_cluster_at(decoding.fat_sector_start + byte_in_sector, high_digit, width);
    const uint32_t first = fat_entry_offset(cluster, width);
    uint8_t bytes[4] = {};
    for (uint16_t k = 0; k < fat_entry_length(width); ++k) bytes[k] = fat_byte_near(first + k);
    if (disc.fat.kind == VolumeKind::exfat)
        return describe_exfat_fat_entry(cluster, le32(bytes), disc.fat.cluster_limit, text, size);
    describe_fat_entry(cluster, fat_entry_value(bytes, cluster, width), width,
                       disc.fat.cluster_limit, text, size);
}

}  // namespace

void start_cursor_decoding() {
    decoding = Decoding{};
    if (row_written) {
        set_console_row_column(decoding_row, 0);
        clear_to_end_of_line();
        row_written = false;
    }
    if (disc.status.dos_format != 1 || !has_cluster_map() || disc.fat.sectors_per_fat == 0) return;
    const uint32_t logical = logical_sector_of_position();
    const uint32_t fats_end =
        disc.fat.reserved_sectors + uint32_t{disc.fat.fat_count} * disc.fat.sectors_per_fat;
    if (logical >= disc.fat.reserved_sectors && logical < fats_end) {
        decoding.kind = SectorKind::fat;
        const uint32_t sector_in_fat =
            (logical - disc.fat.reserved_sectors) % disc.fat.sectors_per_fat;
        decoding.fat_sector_start = sector_in_fat * disc.geometry.bytes_per_sector;
    } else if (is_root_directory_sector(logical, fats_end) || is_subdirectory_sector(logical)) {
        decoding.kind = SectorKind::directory;
    }
}

namespace {

// The sector before (step -1) or after (+1) `logical` in the same
// directory: the root's neighbour before the data area, else the next sector
// of the cluster or the first (last) sector of the next (previous) cluster
// in the chain. 0 for none.
uint32_t neighbouring_directory_sector(uint32_t logical, int step) {
    if (logical < disc.fat.first_data_sector) {
        const uint32_t neighbour = logical + static_cast<uint32_t>(step);
        const uint32_t fats_end =
            disc.fat.reserved_sectors + uint32_t{disc.fat.fat_count} * disc.fat.sectors_per_fat;
        return is_root_directory_sector(neighbour, fats_end) ? neighbour : 0;
    }
    const uint32_t in_cluster =
        (logical - disc.fat.first_data_sector) % disc.fat.sectors_per_cluster;
    if (step > 0 ? in_cluster + 1 < disc.fat.sectors_per_cluster : in_cluster > 0)
        return logical + static_cast<uint32_t>(step);
    const uint32_t own = cluster_of_position(logical);
    if (!is_data_cluster(own)) return 0;
    const uint32_t cluster = step > 0 ? next_in_chain(own) : previous_in_chain(own);
    if (!is_directory_cluster(cluster)) return 0;
    const auto first = static_cast<uint32_t>(first_sector_of_cluster(cluster));
    return step > 0 ? first : first + disc.fat.sectors_per_cluster - 1;
}

// The directory sector on show, with its neighbours before and after it
// in the directory when asked for and readable, read beside the
// SectorBuffer (the position stays): `entries` entries from `bytes`, the
// sector's own first entry at `offset`.
struct DirectoryRun {
    const uint8_t* bytes;
    uint16_t entries;
    uint16_t offset;
};

DirectoryRun directory_run(bool with_before, bool with_after) {
    static uint8_t run[3 * sector_buffer_size];
    const uint16_t bytes = disc.geometry.bytes_per_sector;
    const uint32_t logical = logical_sector_of_position();
    const auto read_beside = [&](int step, uint8_t* into) {
        const uint32_t neighbour = neighbouring_directory_sector(logical, step);
        return neighbour != 0 && read_drive_sectors(disc.position.drive, neighbour, 1, into) == 0;
    };
    const bool before = with_before && read_beside(-1, run);
    uint8_t* own = before ? run + bytes : run;
    std::memcpy(own, sector_buffer, bytes);
    const bool after = with_after && read_beside(1, own + bytes);
    const auto entries = static_cast<uint16_t>(bytes / entry_size);
    return DirectoryRun{run, static_cast<uint16_t>(entries * (1 + before + after)),
                        static_cast<uint16_t>(before ? entries : 0)};
}

// Row 20 on a live long-name slot. A run that reaches the sector's start or
// end goes on in the directory's neighbouring sector, so that the slot's
// owner is named.
void describe_slot_at(uint16_t index, char (&text)[80]) {
    const uint16_t entries = static_cast<uint16_t>(disc.geometry.bytes_per_sector / entry_size);
    const auto slot_at = [](uint16_t i) {
        return is_long_name_slot(sector_buffer + i * entry_size);
    };
    uint16_t first = index, last = index;
    while (first > 0 && slot_at(first) &&
           (sector_buffer[first * entry_size] & long_name_last_part) == 0)
        --first;
    while (last + 1 < entries && slot_at(last + 1)) ++last;
    const bool reaches_start =
        first == 0 && slot_at(0) && (sector_buffer[0] & long_name_last_part) == 0;
    const DirectoryRun run = directory_run(reaches_start, last + 1 == entries);
    describe_long_name_slot(run.bytes, run.entries, static_cast<uint16_t>(index + run.offset), text,
                            sizeof text);
}

// Row 20 on an exFAT directory entry. A file entry whose set runs on past
// the sector's end is checked with the directory's next sector.
void describe_exfat_at(uint16_t index, char (&text)[80]) {
    const uint16_t entries = static_cast<uint16_t>(disc.geometry.bytes_per_sector / entry_size);
    const uint8_t* entry = sector_buffer + index * entry_size;
    const bool set_runs_on = exfat_live_type(entry[0]) == exfat_file_entry &&
                             index + entry[exfat_secondary_count] >= entries;
    const DirectoryRun run = directory_run(false, set_runs_on);
    describe_exfat_entry(run.bytes, run.entries, index, text, sizeof text);
}

}  // namespace

void show_cursor_decoding(uint16_t offset, uint16_t nibble, uint16_t pane) {
    if (decoding.kind == SectorKind::other) return;
    const uint32_t byte =
        (disc.position.view_section * 256u + offset) % disc.geometry.bytes_per_sector;
    char text[80];  // 79 columns at most: the 80th would wrap onto row 21
    const uint8_t* entry = sector_buffer + byte / entry_size * entry_size;
    const bool live_slot = is_long_name_slot(entry) && entry[0] != entry_deleted;
    if (decoding.kind == SectorKind::directory && disc.fat.kind == VolumeKind::exfat)
        describe_exfat_at(static_cast<uint16_t>(byte / entry_size), text);
    else if (decoding.kind == SectorKind::directory && live_slot)
        describe_slot_at(static_cast<uint16_t>(byte / entry_size), text);
    else if (decoding.kind == SectorKind::directory)
        describe_directory_entry(entry, disc_fat_width(), text, sizeof text);
    else
        describe_fat_byte(byte, pane == 0 && nibble == 0, text, sizeof text);
    const uint8_t attribute = screen_attribute;
    set_console_row_column(decoding_row, 0);
    screen_attribute = decoding_attribute;
    screen_print("%s", text);
    clear_to_end_of_line();
    screen_attribute = attribute;
    row_written = true;
}

void reset_cursor_decoding() {
    decoding = Decoding{};
    row_written = false;
}
