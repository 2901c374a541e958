// Where a drive's volume lies in a disc image: the whole image, a primary or
// logical partition of a master boot record, a GPT partition, or the data of
// a fixed VHD (never its footer). Reads the image through the reader it is
// given; opens nothing, writes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pc {

struct Extent {
    uint64_t base = 0, size = 0;
};

// Reads `length` bytes at byte `offset` of the image; false when it cannot.
using ImageReader = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// Partitions are numbered as fdisk and the kernel number them: 1-4 the
// entries of the master boot record, 5 onwards the logical drives along the
// extended chain, and on a GPT disc the entry numbers. `partition` 0 takes
// the first FAT partition, or the whole image when there is no partition
// table. The table counts in blocks of `block_size` bytes (a block device's
// logical block size); with 0 the image's own layout tells 512 from 4,096.
// False with `error` saying why (without the image's name). A fixed VHD's
// footer is looked for at the end unless `footer_possible` is false.
bool locate_volume(const ImageReader& read, uint64_t image_size, int partition, Extent& extent,
                   std::string& error, uint32_t block_size = 0, bool footer_possible = true);

// True for a master boot record: the signature, a plausible partition table,
// and not itself a FAT boot sector.
bool is_master_boot_record(const uint8_t* sector);

// True for the MBR partition types of FAT volumes, the hidden forms included.
bool is_fat_partition_type(uint8_t type);

}  // namespace pc
