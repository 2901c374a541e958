/*
 * Recognises an exFAT volume, chooses the boot region to open it from, and fills in the disc's
 * geometry and FAT layout from that region's boot sector. The recognition test expects sector 0 in
 * the SectorBuffer. The geometry step first sets a provisional geometry that covers just the boot
 * regions, then replaces it with the volume's own. The layout step must come after it, because it
 * reads the region picked there and checks the volume against the sector count set there.
 */
#include "fat/exfat_volume.h"

#include <algorithm>
#include <cstring>

#include "disc/sector_access.h"
#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/volume_kind.h"

namespace {

ExfatBoot opened{};
uint32_t region_start = 0;
const char* notice = nullptr;

constexpr char backup_notice[] =
    "Main boot region checksum fails - opened from the backup boot region";
constexpr char checksum_notice[] = "Boot region checksum fails (sector 11 does not hold it)";
// FatLayout counts sectors per cluster in 16 bits: 2^15 at most.
constexpr uint8_t largest_sectors_per_cluster_shift = 15;

bool read_logical(uint32_t sector) {
    go_to_logical_sector(sector);
    return read_current_sector() == 0;
}

// The region from `start` is sound: every sector reads and sector 11 holds
// the checksum of sectors 0 to 10.
bool region_holds(uint32_t start) {
    const uint16_t bytes = disc.geometry.bytes_per_sector;
    uint32_t checksum = 0;
    for (uint32_t k = 0; k < exfat_checksum_sector; ++k) {
        if (!read_logical(start + k)) return false;
        // k counts from the region's own start, so the backup's boot sector is handed over as
        // sector 0 just as the main one is.
        checksum = exfat_boot_checksum(checksum, sector_buffer, bytes, k);
    }
    return read_logical(start + exfat_checksum_sector) &&
           exfat_checksum_sector_holds(sector_buffer, bytes, checksum);
}

void set_nominal_geometry(uint16_t bytes, uint64_t sectors) {
    disc.geometry.bytes_per_sector = bytes;
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = exfat_nominal_sectors;
    disc.geometry.max_side = exfat_nominal_heads - 1;
    disc.geometry.logical_sectors = static_cast<uint32_t>(sectors);
    const uint64_t per_cylinder = uint64_t{exfat_nominal_heads} * exfat_nominal_sectors;
    // Rounds up to whole cylinders of 255 * 63 = 16,065 sectors and takes one off, as tracks count
    // from 0: 16,066 sectors make 2 cylinders and a max_track of 1. The count must be at least 1.
    disc.geometry.max_track =
        static_cast<uint32_t>((sectors + per_cylinder - 1) / per_cylinder - 1);
    disc.geometry.wide = 1;
    set_disc_parameters();
}

// The sector size to read the regions at: the main boot sector's, or 512
// bytes when that field is damaged too.
uint16_t region_sector_size(const uint8_t* boot) {
    const uint8_t shift = boot[exfat_bytes_per_sector_shift];
    const bool known = shift >= exfat_smallest_sector_shift && shift <= exfat_largest_sector_shift;
    return static_cast<uint16_t>(1u << (known ? shift : exfat_smallest_sector_shift));
}

// Picks the region to open and leaves its boot sector in the SectorBuffer.
bool pick_region() {
    region_start = 0;
    notice = nullptr;
    if (!region_holds(0)) {
        // region_holds leaves the checksum sector in the SectorBuffer, so the boot sector is read
        // again before it is tested.
        if (region_holds(exfat_backup_region) && read_logical(exfat_backup_region) &&
            is_exfat_boot_sector(sector_buffer)) {
            region_start = exfat_backup_region;
            notice = backup_notice;
        } else {
            // When neither region holds, the main one stays picked and the notice tells of it; the
            // checksum alone does not refuse the volume.
            notice = checksum_notice;
        }
    }
    return read_logical(region_start);
}

}  // namespace

bool looks_like_exfat() {
    if (is_exfat_boot_sector(sector_buffer)) return true;
    if (is_fat_boot_sector(sector_buffer)) return false;
    // The probe overwrites the sector the caller handed over, so these bytes and the position are
    // put back whatever the answer.
    uint8_t first[512];
    std::memcpy(first, sector_buffer, sizeof first);
    const bool backup = read_logical(exfat_backup_region) && is_exfat_boot_sector(sector_buffer);
    std::memcpy(sector_buffer, first, sizeof first);
    go_to_logical_sector(0);
    return backup;
}

int16_t take_exfat_geometry() {
    uint8_t main_boot[512];
    std::memcpy(main_boot, sector_buffer, sizeof main_boot);
    const bool main_named = is_exfat_boot_sector(main_boot);
    const uint16_t bytes = main_named ? region_sector_size(main_boot) : 512;
    set_nominal_geometry(bytes, 2 * exfat_boot_region_sectors);
    if (!pick_region()) return -1;
    opened = read_exfat_boot(sector_buffer);
    if (opened.volume_length > UINT32_MAX) {
        screen_print("\nexFAT volume of more than 4,294,967,295 sectors: too large to open");
        return -1;
    }
    // A shift of 16 would make 65,536 sectors per cluster, which take_exfat_layout would store in
    // 16 bits as 0.
    if (!is_usable_exfat_boot(opened) ||
        opened.sectors_per_cluster_shift > largest_sectors_per_cluster_shift)
        return -1;
    set_nominal_geometry(static_cast<uint16_t>(1u << opened.bytes_per_sector_shift),
                         opened.volume_length);
    screen_print("\nSector size: %d bytes", disc.geometry.bytes_per_sector);
    disc.fat.kind = VolumeKind::exfat;
    disc.fat.count_kind = VolumeKind::exfat;
    go_to_logical_sector(region_start);
    return read_current_sector() == 0 ? 1 : -1;
}

bool take_exfat_layout() {
    if (!read_logical(region_start)) return false;
    opened = read_exfat_boot(sector_buffer);
    if (!is_usable_exfat_boot(opened) || opened.volume_length > disc.geometry.logical_sectors)
        return false;
    disc.fat.reserved_sectors = opened.fat_offset;
    disc.fat.sectors_per_cluster = static_cast<uint16_t>(1u << opened.sectors_per_cluster_shift);
    disc.fat.sectors_per_fat = opened.fat_length;
    disc.fat.fat_count = opened.fat_count;
    disc.fat.root_entries = 0;
    disc.fat.first_data_sector = opened.cluster_heap_offset;
    disc.fat.root_cluster = opened.root_cluster;
    // An active FAT beyond the copies present falls back to the first: index 1 on a volume with
    // one FAT becomes 0.
    disc.fat.active_fat =
        exfat_active_fat(opened) < opened.fat_count ? exfat_active_fat(opened) : 0;
    // A cluster has a row only where the FAT has its entry, and numbers stay
    // below the bad mark, as on FAT32.
    const uint64_t entries = uint64_t{opened.fat_length} * disc.geometry.bytes_per_sector / 4;
    // Clusters count from 2, so 1,000 of them give a limit of 1,002; a FAT of 4 sectors of 512
    // bytes has 512 entries and would lower it to 512. The sums are made in 64 bits so that they
    // cannot wrap.
    disc.fat.cluster_limit = static_cast<uint32_t>(std::min<uint64_t>(
        {uint64_t{opened.cluster_count} + 2, entries, highest_fat32_cluster_limit}));
    return disc.fat.root_cluster < disc.fat.cluster_limit;
}

const ExfatBoot& exfat_boot() {
    return opened;
}

uint32_t exfat_boot_region() {
    return region_start;
}

const char* take_boot_region_notice() {
    const char* text = notice;
    notice = nullptr;
    return text;
}
