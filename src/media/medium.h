// A disc as its opener hands it to the mapping of a drive, before its volume
// is found: the whole disc as a drive, and what the later steps need of it.
// Made by the openers (media/drives, media/containers), read by the mapping
// (media/drive_mapping).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/drive.h"
#include "media/partition_table.h"

namespace pc {

struct Medium {
    std::unique_ptr<Drive> disc;  // nullptr: nothing was opened
    // The container format named in the journal of its writes; "" for a
    // flat image.
    std::string format;
    // Whether a partition table may divide it (floppy containers never).
    bool partitioned = true;
    // The block size its partition table counts in; 0 when its layout tells.
    uint32_t block_size = 0;
    // Whether it may end in a fixed VHD's footer: an image file may, a disc
    // served from an emulator's image is the guest's disc and never does.
    bool vhd_footer_possible = true;
    // Reads the partition table; empty: the disc's own reads. An image file
    // is read with pread here: a window of mapped pages made before the
    // front end has put its crash handlers in place would lose the bus-error
    // handler that guards it.
    ImageReader read_table;
    // Takes the lock on the disc once its volume is found; empty when the
    // opener locked it already. False with `error` saying why.
    std::function<bool(std::string& error)> lock;
};

}  // namespace pc
