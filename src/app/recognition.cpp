// Disc recognition: the geometry of an MS-DOS disc from its boot sector, or
// the hand-described geometry, and the directory collection.
#include "app/program.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/exfat_volume.h"
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"
#include "state/little_endian.h"

uint16_t boot_sector_read = 0;

namespace {

// The last track that holds a sector of the volume, a partial last cylinder
// included. Without a count, or when one cylinder is larger than the whole
// volume, the track number wraps at 16 bits as it always did.
uint32_t last_track(uint16_t heads, uint16_t sectors) {
    const uint64_t per_cylinder = uint64_t{heads} * sectors;
    const uint64_t total = disc.geometry.logical_sectors;
    if (total < per_cylinder) return static_cast<uint16_t>(total / per_cylinder - 1);
    return static_cast<uint32_t>((total - 1) / per_cylinder);
}

// Reads the boot sector with a standard layout and takes the geometry from
// it. -1 for an unreadable boot sector or an unusable geometry.
int16_t read_boot_geometry() {
    disc.status.dos_format = 1;
    disc.geometry.bytes_per_sector = 512;
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = 9;
    set_disc_parameters();
    disc.position.sector = 1;
    if (read_current_sector() == -1) return -1;
    boot_sector_read = 1;
    if (looks_like_exfat()) return take_exfat_geometry();
    const uint16_t bytes = le16(sector_buffer + boot_bytes_per_sector);
    if (!is_sector_size(bytes)) return -1;
    disc.geometry.bytes_per_sector = bytes;
    screen_print("\nSector size: %d bytes", bytes);
    const uint16_t sectors = le16(sector_buffer + boot_sectors_per_track);
    const uint16_t heads = le16(sector_buffer + boot_heads);
    disc.geometry.logical_sectors = boot_volume_sectors(sector_buffer);
    disc.geometry.wide = disc.geometry.logical_sectors > 0xFFFF ? 1 : 0;
    // Either field 0 would divide by zero: not a disc this editor can address.
    if (sectors == 0 || heads == 0) return -1;
    disc.geometry.sectors_per_track = sectors;
    disc.geometry.max_track = last_track(heads, sectors);
    disc.geometry.max_side = static_cast<uint16_t>(heads - 1);
    return 1;
}

int16_t collect_directory_tree() {
    screen_print("\nCollecting directory information\n");
    const int16_t collected = collect_directory();
    // A layout with nothing to number is refused like any unrecognised disc.
    if (collected == layout_unusable) return -1;
    if (collected == -1) {
        report_disc_error(Transfer::read);
        return -1;
    }
    if (collected == 0) {
        screen_print("\nOut of memory!\n");
        return -1;
    }
    disc.position.cluster = no_cluster;
    arm_fat_difference_notice();
    return 1;
}

}  // namespace

int16_t recognise_disc() {
    boot_sector_read = 0;
    disc.position.side = 0;
    disc.position.track = 0;
    disc.status.dos_format = 0;
    disc.fat.fat_in_use = fat_copy_of_boot_sector;  // every disc starts on its own FAT copy
    disc.fat.differing_fat_sectors = 0;
    reset_fat_copies();  // no notice or comparison left from another disc
    // What a disc refused before (or the last disc) found of its width and
    // FAT type must not carry over to a hand-described one.
    disc.geometry.wide = 0;
    disc.fat.kind = VolumeKind::raw;
    disc.fat.count_kind = VolumeKind::raw;
    disc.fat.root_cluster = 0;
    disc.fat.active_fat = 0;
    if (disc.status.raw_format == 0) {
        if (read_boot_geometry() == -1) return -1;
        if (collect_directory_tree() == -1) return -1;
    }
    set_disc_parameters();
    disc.position.sector = disc.geometry.first_sector;
    return 1;
}
