#include "fat/fat_copies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disc/sector_access.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"
#include "ui/message_rows.h"

namespace {

bool notice_armed = false;
char difference_text[48];

uint32_t copy_start(uint16_t copy) {
    return static_cast<uint32_t>(disc.fat.reserved_sectors +
                                 uint64_t{copy} * disc.fat.sectors_per_fat);
}

// The position, the statuses and the SectorBuffer, put back as they were
// when it goes out of scope: reads aside leave the editor where it was.
struct KeptPlace {
    DiscPosition position = disc.position;
    DiscStatus status = disc.status;
    uint8_t sector[sector_buffer_size];
    KeptPlace() { std::memcpy(sector, sector_buffer, sizeof sector); }
    ~KeptPlace() {
        std::memcpy(sector_buffer, sector, sizeof sector);
        disc.position = position;
        disc.status = status;
    }
    KeptPlace(const KeptPlace&) = delete;
    KeptPlace& operator=(const KeptPlace&) = delete;
};

// Sector `k` of FAT copy `copy` into the SectorBuffer; false when unreadable.
bool read_fat_sector(uint16_t copy, uint32_t k) {
    go_to_logical_sector(copy_start(copy) + k);
    return read_current_sector() == 0;
}

// Sector k of FAT copy `copy` into `into`: from the copy held in memory or
// from the disc; false when unreadable.
bool fat_sector_of_copy(uint16_t copy, uint32_t k, uint8_t* into) {
    const uint16_t size = disc.geometry.bytes_per_sector;
    if (copy == disc.fat.fat_in_use && disc.fat.fat_copy != nullptr) {
        std::memcpy(into, disc.fat.fat_copy + uint64_t{k} * size, size);
        return true;
    }
    if (!read_fat_sector(copy, k)) return false;
    std::memcpy(into, sector_buffer, size);
    return true;
}

// True when some copy's sector k differs from the first copy's, or cannot
// be read.
bool sector_differs(uint32_t k) {
    uint8_t first[sector_buffer_size];
    uint8_t other[sector_buffer_size];
    bool differs = !fat_sector_of_copy(0, k, first);
    for (uint16_t copy = 1; copy < disc.fat.fat_count && !differs; ++copy)
        differs = !fat_sector_of_copy(copy, k, other) ||
                  std::memcmp(first, other, disc.geometry.bytes_per_sector) != 0;
    return differs;
}

// The comparison reads the copies a chunk of sectors at a time, through one
// transfer each; a chunk with an unreadable sector is compared sector by
// sector, so that each unreadable one is counted on its own.
constexpr uint32_t chunk_bytes = 256u << 10;
constexpr uint32_t most_chunk_sectors = 512;
uint8_t first_chunk[chunk_bytes];
uint8_t other_chunk[chunk_bytes];

// The sectors of one chunk at the disc's sector size.
uint32_t chunk_sectors() {
    return std::min(chunk_bytes / disc.geometry.bytes_per_sector, most_chunk_sectors);
}

// Sectors [k, k + count) of FAT copy `copy`: the copy held in memory, or
// read into `into`; null when one cannot be read in one transfer.
const uint8_t* fat_chunk_of_copy(uint16_t copy, uint32_t k, uint32_t count, uint8_t* into) {
    if (copy == disc.fat.fat_in_use && disc.fat.fat_copy != nullptr)
        return disc.fat.fat_copy + uint64_t{k} * disc.geometry.bytes_per_sector;
    if (disc.status.dos_format != 1) return nullptr;
    const auto sectors = static_cast<uint16_t>(count);
    return read_drive_sectors(disc.position.drive, copy_start(copy) + k, sectors, into) == 0
               ? into
               : nullptr;
}

// Adds to `differing` the sectors of [k, k + count) in which some copy
// differs from the first; false (nothing added) when a sector of the chunk
// cannot be read in one transfer.
bool count_chunk_differences(uint32_t k, uint32_t count, uint32_t& differing) {
    const uint16_t size = disc.geometry.bytes_per_sector;
    const uint8_t* first = fat_chunk_of_copy(0, k, count, first_chunk);
    if (first == nullptr) return false;
    bool differs[most_chunk_sectors] = {};
    for (uint16_t copy = 1; copy < disc.fat.fat_count; ++copy) {
        const uint8_t* other = fat_chunk_of_copy(copy, k, count, other_chunk);
        if (other == nullptr) return false;
        for (uint32_t j = 0; j < count; ++j)
            differs[j] = differs[j] || std::memcmp(first + j * size, other + j * size, size) != 0;
    }
    differing += static_cast<uint32_t>(std::count(differs, differs + count, true));
    return true;
}

// The sectors [k, k + count) in which some copy differs, added to
// `differing`; sector by sector when the chunk cannot be read whole.
void compare_chunk(uint32_t k, uint32_t count, uint32_t& differing) {
    if (count_chunk_differences(k, count, differing)) return;
    for (uint32_t j = k; j < k + count; ++j)
        if (sector_differs(j)) ++differing;
}

// The comparison under way: the next FAT sector to compare, of `sectors`,
// and the differing ones counted so far. A FAT not held whole is compared
// in idle time, so that opening a large volume does not read both copies.
struct Comparison {
    bool pending = false;
    uint32_t next = 0;
    uint32_t sectors = 0;
    uint32_t differing = 0;
};
Comparison comparison;
// Set when the disc was recognised before its comparison ended: its end
// arms the notice.
bool notice_when_compared = false;

// One chunk of the comparison; its end publishes the count.
void compare_next_chunk() {
    const uint32_t chunk = chunk_sectors();
    const uint32_t count = std::min(chunk, comparison.sectors - comparison.next);
    if (count != 0) compare_chunk(comparison.next, count, comparison.differing);
    comparison.next += count;
    if (comparison.next < comparison.sectors) return;
    comparison.pending = false;
    disc.fat.differing_fat_sectors = comparison.differing;
    if (notice_when_compared) notice_armed = comparison.differing != 0;
    notice_when_compared = false;
}

void tell_on_message_rows(const char* text) {
    clear_message_rows();
    press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
}

}  // namespace

int16_t read_fat_in_use(uint32_t sectors) {
    if (disc.fat.fat_in_use >= disc.fat.fat_count) disc.fat.fat_in_use = 0;
    // A FAT not held is read a sector at a time when an entry is asked for.
    if (disc.fat.fat_copy == nullptr) return 1;
    const uint16_t size = disc.geometry.bytes_per_sector;
    const uint32_t chunk = chunk_sectors();
    for (uint32_t k = 0; k < sectors; k += chunk) {
        const uint32_t count = std::min(chunk, sectors - k);
        uint8_t* into = disc.fat.fat_copy + uint64_t{k} * size;
        // A chunk that cannot be read in one transfer is read sector by
        // sector, so that the unreadable one is the one reported. A lone
        // sector goes through the SectorBuffer too: DOS may read the volume
        // with a larger sector than the disc's, which only a transfer of many
        // sectors refuses.
        if (count > 1 && disc.status.dos_format == 1 &&
            read_drive_sectors(disc.position.drive, copy_start(disc.fat.fat_in_use) + k,
                               static_cast<uint16_t>(count), into) == 0)
            continue;
        for (uint32_t j = 0; j < count; ++j) {
            if (!read_fat_sector(disc.fat.fat_in_use, k + j)) return -1;
            std::memcpy(into + uint64_t{j} * size, sector_buffer, size);
        }
    }
    return 1;
}

uint16_t read_fat_sector_aside(uint32_t k, uint8_t* into) {
    const KeptPlace kept;
    if (!read_fat_sector(disc.fat.fat_in_use, k)) return disc.status.last_disc_error;
    std::memcpy(into, sector_buffer, disc.geometry.bytes_per_sector);
    return 0;
}

uint32_t read_fat_copy(uint16_t copy, uint8_t* bytes, uint32_t sectors) {
    const uint16_t size = disc.geometry.bytes_per_sector;
    uint32_t unreadable = 0;
    for (uint32_t k = 0; k < sectors; ++k) {
        uint8_t* into = bytes + uint64_t{k} * size;
        if (read_fat_sector(copy, k)) {
            std::memcpy(into, sector_buffer, size);
        } else {
            std::memset(into, 0, size);
            ++unreadable;
        }
    }
    return unreadable;
}

void compare_fat_copies(uint32_t sectors) {
    disc.fat.differing_fat_sectors = 0;
    // With one copy there is nothing to compare it with.
    comparison = Comparison{disc.fat.fat_count > 1, 0, sectors, 0};
    if (disc.fat.fat_copy == nullptr) return;
    while (comparison.pending) compare_next_chunk();
}

bool fat_comparison_pending() {
    return comparison.pending;
}

bool continue_fat_comparison() {
    // A disc refused or released since leaves nothing to compare.
    if (disc.status.dos_format != 1 || disc.fat.fat_copy_size == 0) comparison.pending = false;
    if (!comparison.pending) return false;
    const KeptPlace kept;
    compare_next_chunk();
    return comparison.pending;
}

void finish_fat_comparison() {
    while (continue_fat_comparison()) {
    }
}

void arm_fat_difference_notice() {
    notice_armed = disc.fat.differing_fat_sectors != 0;
    notice_when_compared = comparison.pending;
}

const char* take_fat_difference_notice() {
    if (!notice_armed) return nullptr;
    notice_armed = false;
    return fat_difference_text();
}

const char* fat_difference_text() {
    finish_fat_comparison();
    if (disc.fat.differing_fat_sectors == 0) return nullptr;
    std::snprintf(difference_text, sizeof difference_text, "FAT copies differ: %u sector%s",
                  static_cast<unsigned>(disc.fat.differing_fat_sectors),
                  disc.fat.differing_fat_sectors == 1 ? "" : "s");
    return difference_text;
}

int16_t switch_fat_copy() {
    if (disc.status.dos_format != 1) return 0;
    if (disc.fat.fat_count < 2) {
        tell_on_message_rows("This disc has only one FAT copy");
        return 0;
    }
    const uint16_t before = disc.fat.fat_in_use;
    disc.fat.fat_in_use = static_cast<uint16_t>((before + 1) % disc.fat.fat_count);
    const int16_t collected = update_directory_copy();
    return collected == 1 ? 1 : -1;
}

void reset_fat_copies() {
    notice_armed = false;
    notice_when_compared = false;
    comparison = Comparison{};
}
