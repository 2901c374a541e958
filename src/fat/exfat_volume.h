// An exFAT volume's boot region and layout: which region the volume is
// opened from (the main one, or the backup when the main one's checksum
// fails and the backup's holds), the nominal geometry its positions are
// shown in, and the FAT layout its boot sector gives. Reads the boot
// regions through the SectorBuffer; never writes the disc.
#pragma once
#include <cstdint>

#include "state/exfat_boot.h"

// exFAT has no disc geometry: sides, tracks and sectors are counted on this
// one, as on a hard disc of the largest CHS geometry.
constexpr uint16_t exfat_nominal_heads = 255;
constexpr uint16_t exfat_nominal_sectors = 63;

// With the volume's first sector in the SectorBuffer (read as 512 bytes):
// true when it names itself exFAT, or, not a FAT boot sector, when sector
// 12 (the backup boot sector) does.
bool looks_like_exfat();
// Checks both boot regions, picks the one to open and sets the geometry
// from it (the wide layout, the nominal geometry, the volume's sector
// count). 1 done, -1 refused: unreadable, unusable fields, or a volume of
// more than 2^32 - 1 sectors (told on the screen).
int16_t take_exfat_geometry();
// The layout fields of DiscState's FatLayout from the region picked:
// reserved_sectors is the FAT offset, first_data_sector the cluster heap.
// False when the boot sector cannot be read or its fields are unusable.
bool take_exfat_layout();
// The boot sector of the region opened, as last read.
const ExfatBoot& exfat_boot();
// The first sector of the region opened: 0, or exfat_backup_region.
uint32_t exfat_boot_region();
// The row-21 notice of a boot region whose checksum fails, given once per
// recognition (null after, or when both hold).
const char* take_boot_region_notice();
