// Fuzz target: drive mappings and partition tables through the mapping
// parser and open_drive, over an image held in a memory file. Properties:
// a drive that opens lies inside its image, reads inside it succeed and
// reads past it fail, a write never changes the image's size, and a second
// mapping of an image held for writing by another descriptor of this
// process is still allowed (partitions of one image share its lock).
//
// Containers (known by a type prefix or by their contents) are left out:
// their drives are libdsk's and qemu-nbd's, with sizes of their own.
//
// Input: one line of mapping decorations ("ro:" before, "@N" after the
// path), a newline, then the image bytes (up to 4 MB).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_run.h"
#include "media/containers.h"
#include "media/drive.h"
#include "media/drive_mapping.h"

namespace {

constexpr size_t largest_image = 4 << 20;

int image_file() {
    static const int fd = memfd_create("fuzz-image", MFD_CLOEXEC);
    return fd;
}

uint64_t file_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void exercise(pc::Drive& drive, uint64_t image_size) {
    const uint64_t size = drive.size();
    fuzz::require(size > 0 && size <= image_size, "a drive lies inside its image");
    std::vector<uint8_t> sector(512);
    const size_t length = size < sector.size() ? static_cast<size_t>(size) : sector.size();
    fuzz::require(drive.read(0, sector.data(), length) == pc::status_ok, "the first bytes read");
    fuzz::require(drive.read(size - length, sector.data(), length) == pc::status_ok,
                  "the last bytes read");
    fuzz::require(drive.read(size, sector.data(), 1) == pc::status_sector_not_found,
                  "a read past the end fails");
    if (!drive.read_only()) {
        drive.write(size - length, sector.data(), length);
        drive.write(size, sector.data(), length);
        drive.write(size - 1, sector.data(), length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = image_file();
    if (fd < 0) return 0;
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    if (newline == nullptr || newline - data > 16) return 0;
    const std::string decorations(reinterpret_cast<const char*>(data),
                                  static_cast<size_t>(newline - data));
    const uint8_t* image = newline + 1;
    const size_t image_size = size - static_cast<size_t>(image - data);
    if (image_size > largest_image) return 0;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, image, image_size, 0) < 0) return 0;
    const size_t at = decorations.find('@');
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::string mapping = at == std::string::npos
                                    ? decorations + path
                                    : decorations.substr(0, at) + path + decorations.substr(at);
    const pc::DriveMapping target = pc::parse_drive_mapping(mapping);
    if (!target.container.empty() || pc::is_container(target.path)) return 0;
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(target, error);
    if (drive == nullptr) {
        fuzz::require(!error.empty(), "a refused mapping says why");
        return 0;
    }
    std::unique_ptr<pc::Drive> second = pc::open_drive(pc::parse_drive_mapping(mapping), error);
    fuzz::require(second != nullptr, "this process may map one image twice");
    exercise(*drive, image_size);
    fuzz::require(file_size(fd) == image_size, "no write changes the image's size");
    return 0;
}
