// Disc recognition: the geometry of an MS-DOS disc from its boot sector, or
// the hand-described geometry, and the directory collection.
#include "app/program.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/boot_sector.h"
#include "state/disc_state.h"

uint16_t boot_sector_read = 0;

namespace {

uint16_t boot_word(uint16_t offset) {
    return static_cast<uint16_t>(sector_buffer[offset] | sector_buffer[offset + 1] << 8);
}

bool is_sector_size(uint16_t bytes) {
    return bytes == 128 || bytes == 256 || bytes == 512 || bytes == 1024;
}

// Reads the boot sector with a standard layout and takes the geometry from
// it. -1 for an unreadable boot sector or an unusable geometry.
int16_t read_boot_geometry() {
    disc.dos_format = 1;
    disc.bytes_per_sector = 512;
    disc.first_sector = 1;
    disc.sectors_per_track = 9;
    set_disc_parameters();
    disc.sector = 1;
    if (read_current_sector() == -1) return -1;
    boot_sector_read = 1;
    const uint16_t bytes = boot_word(boot_bytes_per_sector);
    if (!is_sector_size(bytes)) return -1;
    disc.bytes_per_sector = bytes;
    screen_print("\nSector size: %d bytes", bytes);
    const uint16_t sectors = boot_word(boot_sectors_per_track);
    const uint16_t heads = boot_word(boot_heads);
    disc.logical_sectors = boot_word(boot_total_sectors);
    // Either field 0 would divide by zero: not a disc this editor can address.
    if (sectors == 0 || heads == 0) return -1;
    disc.sectors_per_track = sectors;
    disc.max_track = static_cast<uint16_t>(disc.logical_sectors / heads / sectors - 1);
    disc.max_side = static_cast<uint16_t>(heads - 1);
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
    disc.cluster = no_cluster;
    arm_fat_difference_notice();
    return 1;
}

}  // namespace

int16_t recognise_disc() {
    boot_sector_read = 0;
    disc.side = 0;
    disc.track = 0;
    disc.dos_format = 0;
    disc.fat_in_use = 0;  // every disc starts on its first FAT copy
    disc.differing_fat_sectors = 0;
    arm_fat_difference_notice();  // no notice left from another disc
    if (disc.raw_format == 0) {
        if (read_boot_geometry() == -1) return -1;
        if (collect_directory_tree() == -1) return -1;
    }
    set_disc_parameters();
    disc.sector = disc.first_sector;
    return 1;
}
