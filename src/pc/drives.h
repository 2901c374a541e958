// Drives over the host: image files, block devices and the FAT partitions of
// a hard-disc image, and the mapping of drive letters from the environment.
// The only module that opens files or devices; it touches no PC state other
// than the drive letters it maps.
//
// A mapping is MORVANE_<letter>=[ro:]PATH[@N] for the letters A to P:
//   MORVANE_A=floppy.img       a flat floppy or volume image (or a device)
//   MORVANE_C=harddisc.img     the first FAT partition of a hard-disc image
//   MORVANE_D=harddisc.img@5   its partition 5, numbered as fdisk numbers them
//                              (1-4 primary, 5 on the logical drives, GPT entries)
// A fixed VHD is its raw data; the footer is never part of a drive.
//   MORVANE_B=ro:backup.img    read-only: every write fails as protected
//   MORVANE_A=imd:disc.imd     a container named by its type (pc/containers),
//                              which is otherwise known by its contents
// A file that cannot be written is mapped read-only as well.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/drive.h"

namespace pc {

struct DriveMapping {
    std::string path;
    int partition = 0;  // the partition's number; 0 the first FAT one
    bool read_only = false;
    std::string container;  // the container type prefix, "" when none was given
};

DriveMapping parse_drive_mapping(const std::string& mapping);

// Opens what a mapping names. On failure returns nullptr with `error`
// saying what is wrong (without the letter).
std::unique_ptr<Drive> open_drive(const DriveMapping& target, std::string& error);

// The FAT partition `partition` (0 the first one) of a disc that starts with
// a master boot record, or the whole disc when it has none.
std::unique_ptr<Drive> open_partition(std::unique_ptr<Drive> whole, int partition,
                                      std::string& error);

// Maps every MORVANE_A .. MORVANE_P. Returns the number of drives mapped,
// or -1 with `message` holding what went wrong and how to map a drive (also
// when no drive is mapped at all, by the environment or before it).
int map_drives_from_environment(std::string& message);

}  // namespace pc
