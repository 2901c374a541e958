// One drive mapped in one pass: parse, open, find the volume, lock, origin.
#include "media/drive_mapping.h"

#include <sys/stat.h>

#include <cstdlib>

#include "media/containers.h"
#include "media/drive_window.h"
#include "media/drives.h"
#include "media/journal_file.h"
#include "media/medium.h"
#include "media/partition_table.h"

namespace pc {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A container by its prefix or its contents, else the file or device itself.
Medium open_medium(const DriveMapping& target, std::string& error) {
    Medium container = open_container(target, error);
    if (container.disc != nullptr || !error.empty()) return container;
    return open_image_medium(target.path, target.read_only, error);
}

// Where on the disc the drive lies: the whole of it, or a partition.
bool find_volume(const Medium& medium, int partition, Extent& volume, std::string& error) {
    Drive& disc = *medium.disc;
    volume = {0, disc.size()};
    if (!medium.partitioned) return true;
    const ImageReader disc_read = [&disc](uint64_t offset, void* buffer, size_t length) {
        return disc.read(offset, buffer, length) == status_ok;
    };
    const ImageReader& read = medium.read_table ? medium.read_table : disc_read;
    return locate_volume(read, disc.size(), partition, volume, error, medium.block_size,
                         medium.vhd_footer_possible);
}

std::unique_ptr<Drive> volume_drive(std::unique_ptr<Drive> disc, const Extent& volume) {
    if (volume.base == 0 && volume.size == disc->size()) return disc;
    return std::make_unique<DriveWindow>(std::move(disc), volume.base, volume.size);
}

}  // namespace

DriveMapping parse_drive_mapping(const std::string& mapping) {
    DriveMapping target;
    target.path = mapping;
    if (target.path.rfind("ro:", 0) == 0) {
        target.read_only = true;
        target.path.erase(0, 3);
    }
    take_container_prefix(target.path, target.container);
    // A trailing @N picks a partition, unless the whole text names a file.
    size_t at = target.path.rfind('@');
    if (at == std::string::npos || at + 1 == target.path.size() || exists(target.path))
        return target;
    if (target.path.find_first_not_of("0123456789", at + 1) != std::string::npos) return target;
    int number = std::atoi(target.path.c_str() + at + 1);
    target.partition = number > 0 ? number : -1;
    target.path.erase(at);
    return target;
}

std::unique_ptr<Drive> open_drive(const DriveMapping& target, std::string& error) {
    if (target.partition < 0) {
        error = "partitions are counted from 1 (@1 is the first entry of the partition table)";
        return nullptr;
    }
    Medium medium = open_medium(target, error);
    if (medium.disc == nullptr) return nullptr;
    Extent volume;
    if (!find_volume(medium, target.partition, volume, error) ||
        (medium.lock && !medium.lock(error))) {
        error = target.path + " " + error;
        return nullptr;
    }
    std::unique_ptr<Drive> drive = volume_drive(std::move(medium.disc), volume);
    // The journal of its writes names the image, the partition and the type
    // that reopen it as mapped.
    drive->set_origin({canonical_path(target.path), target.partition, medium.format});
    return drive;
}

}  // namespace pc
