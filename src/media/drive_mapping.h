// The mapping of one drive, from its text to a drive ready for the PC:
// parse the mapping, open the medium (an image file, a block device or a
// container), find the volume on it, lock it and record its origin for the
// journal. Each step is one call into the module that owns it.
//
// A mapping is [ro:][TYPE:]PATH[@N]:
//   floppy.img       a flat floppy or volume image (or a device)
//   harddisc.img     the first FAT partition of a hard-disc image
//   harddisc.img@5   its partition 5, numbered as fdisk numbers them
//                    (1-4 primary, 5 on the logical drives, GPT entries)
// A fixed VHD is its raw data; the footer is never part of a drive.
//   ro:backup.img    read-only: every write fails as protected
//   imd:disc.imd     a container named by its type (media/containers),
//                    which is otherwise known by its contents
// A file that cannot be written is mapped read-only as well.
#pragma once
#include <memory>
#include <string>

#include "media/drive.h"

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

}  // namespace pc
