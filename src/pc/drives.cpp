// Image files, block devices and hard-disc partitions as drives, and the
// drive letters mapped from the environment.
#include "pc/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/containers.h"
#include "pc/drive_window.h"
#include "pc/image_guard.h"
#include "pc/journal_file.h"
#include "pc/mapped_window.h"
#include "pc/partition_table.h"
#include "pc/pc.h"
#include "state/boot_sector.h"
#include "state/little_endian.h"

namespace pc {

namespace {

// Turns a mapping text into a drive: the text is split into path, container type, partition number
// and read-only flag, then the path is tried as a container and otherwise opened as a flat image
// or block device. A flat image is measured, searched for the wanted volume and locked before a
// drive object takes over the descriptor and the lock. From then on offsets count from the start
// of that volume, and the object adds its base for each transfer. The same volume search also cuts
// a partition out of a drive that is already open.
constexpr int drive_letters = 16;

const char mapping_help[] =
    "Map a drive letter (A to P) to a disc image or a block device in the environment:\n"
    "  MORVANE_A=floppy.img morvane          a floppy or volume image\n"
    "  MORVANE_C=harddisc.img morvane        the first FAT partition of a hard-disc image\n"
    "  MORVANE_D=harddisc.img@5 morvane      its partition 5 (1-4 primary, 5 on logical, as "
    "fdisk)\n"
    "  MORVANE_B=ro:backup.img morvane       read-only (writes fail as write-protected)\n"
    "or name the image on the command line: morvane floppy.img (morvane --help)\n";

// A drive over a run of bytes of an open file or device: the whole image, or
// one partition of it.
class FileDrive : public Drive {
  public:
    // Takes over `fd` and the lock that goes with `image`; the destructor gives both back. `base`
    // and `size` are bytes on the image, while callers pass offsets relative to `base`.
    FileDrive(int fd, uint64_t base, uint64_t size, bool read_only, const ImageIdentity& image,
              DriveOrigin origin)
        : fd_(fd),
          base_(base),
          size_(size),
          read_only_(read_only),
          image_(image),
          window_(fd, image.regular_file),
          origin_(std::move(origin)) {}
    ~FileDrive() override {
        unlock_image(image_);
        ::close(fd_);
    }
    // A copy would release the same lock and close the same descriptor a second time.
    FileDrive(const FileDrive&) = delete;
    FileDrive& operator=(const FileDrive&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }

    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        // An image file is read through its mapped pages; pread tells what
        // the mapping cannot (a device, or a file that has shrunk).
        if (window_.copy(base_ + offset, buffer, length)) return status_ok;
        // Reads the whole run again from its start, whatever the window did. A short read goes on
        // from where it stopped and an interrupted one is repeated.
        auto* p = static_cast<uint8_t*>(buffer);
        for (size_t done = 0; done < length;) {
            ssize_t n =
                ::pread(fd_, p + done, length - done, static_cast<off_t>(base_ + offset + done));
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n == 0) {
                return status_sector_not_found;  // the file shrank under us
            } else if (errno != EINTR) {
                return errno == EIO ? status_crc_error : status_controller_failure;
            }
        }
        return status_ok;
    }

    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        // Protection is tested before the range, so a read-only drive answers write-protected even
        // for an offset outside it.
        if (read_only_) return status_write_protected;
        if (!inside(offset, length)) return status_sector_not_found;
        // The guard is given the end of the write as a position on the image, not on the drive,
        // and its status goes back to the caller unchanged before a byte is written.
        const uint8_t guard = check_before_write(fd_, image_, base_ + offset + length);
        if (guard != status_ok) return guard;
        auto* p = static_cast<const uint8_t*>(buffer);
        for (size_t done = 0; done < length;) {
            ssize_t n =
                ::pwrite(fd_, p + done, length - done, static_cast<off_t>(base_ + offset + done));
            if (n > 0) {
                // A partial write continues with the rest. If a later step fails, the bytes
                // already written stay on the image although the caller gets a fault.
                done += static_cast<size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                return status_write_fault;
            }
        }
        // Success only once the bytes are on stable storage.
        while (::fdatasync(fd_) != 0)
            if (errno != EINTR) return status_write_fault;
        return status_ok;
    }

    bool same_file(uint64_t device, uint64_t inode) const override {
        // Compares the file's identity rather than its path, so two names of one file match.
        return device == image_.device && inode == image_.inode;
    }
    DriveOrigin origin() const override { return origin_; }

  private:
    bool inside(uint64_t offset, size_t length) const {
        // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow. On a drive of 1000 bytes, offset 990 with length 20 fails because only
        // 10 bytes are left.
        return offset <= size_ && length <= size_ - offset;
    }
    int fd_;
    uint64_t base_, size_;
    bool read_only_;
    ImageIdentity image_;
    MappedWindow window_;
    DriveOrigin origin_;
};

// The errors after which a read-only open is still worth trying. Others, such as a missing file,
// are reported as they are.
bool cannot_write(int error) {
    return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY ||
           error == EISDIR;  // a directory is refused with its own message below
}

// Opens the file for writing if it may be written; `read_only` tells what
// came of it. Never waits: a FIFO opens at once (and is refused by its type).
int open_image(const std::string& path, bool& read_only) {
    // `read_only` is changed to true when the fallback is taken, so the caller must use it
    // afterwards in place of what the mapping asked for. On failure errno still holds the reason
    // for the caller's message.
    if (!read_only) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 || !cannot_write(errno)) return fd;
        read_only = true;
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

bool image_size(int fd, const struct stat& st, uint64_t& size, std::string& error) {
    if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
        // A block device has no length in `st_size`, so the kernel is asked; seeking to the end is
        // the second way. That moves the file position, which pread and pwrite do not use.
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
            off_t end = ::lseek(fd, 0, SEEK_END);
            if (end < 0) {
                error = std::string("cannot find its size: ") + std::strerror(errno);
                return false;
            }
            size = static_cast<uint64_t>(end);
        }
    } else {
        error = S_ISDIR(st.st_mode) ? "is a directory, not a disc image"
                                    : "is neither a disc image file nor a block device";
        return false;
    }
    if (size == 0) {
        error = "is empty";
        return false;
    }
    return true;
}

// Transfers on an image wait for the device, as a disc would.
bool blocking(int fd, std::string& error) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Clears only the non-blocking flag that open_image set and keeps the others.
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return true;
    error = std::string("cannot be set up: ") + std::strerror(errno);
    return false;
}

// A block device's logical block size, which its partition table counts in;
// 0 for an image file (its layout tells).
uint32_t logical_block_size(int fd, const struct stat& st) {
    int bytes = 0;
    if (!S_ISBLK(st.st_mode) || ::ioctl(fd, BLKSSZGET, &bytes) != 0 || bytes <= 0) return 0;
    return static_cast<uint32_t>(bytes);
}

// Where on the image the drive lies: the whole of it, or a partition.
bool drive_extent(int fd, const struct stat& st, const DriveMapping& target, uint64_t size,
                  Extent& extent, std::string& error) {
    auto read = [fd](uint64_t offset, void* buffer, size_t length) {
        // A short read counts as a failure, so the search does not work on a half-filled buffer.
        return ::pread(fd, buffer, length, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(length);
    };
    return locate_volume(read, size, target.partition, extent, error, logical_block_size(fd, st));
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The prefixes come off before the partition number is looked for. For "ro:harddisc.img@5" the
// flag is set, the path becomes "harddisc.img" and the partition 5.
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
    // An existing file called "disc@2" keeps its full name, and so does a text that ends in "@".
    if (at == std::string::npos || at + 1 == target.path.size() || exists(target.path))
        return target;
    if (target.path.find_first_not_of("0123456789", at + 1) != std::string::npos) return target;
    int number = std::atoi(target.path.c_str() + at + 1);
    // 0 already stands for the first FAT partition, so a typed "@0" becomes -1, which open_drive
    // refuses with an explanation.
    target.partition = number > 0 ? number : -1;
    target.path.erase(at);
    return target;
}

std::unique_ptr<Drive> open_drive(const DriveMapping& target, std::string& error) {
    if (target.partition < 0) {
        error = "partitions are counted from 1 (@1 is the first entry of the partition table)";
        return nullptr;
    }
    // There are three outcomes: a drive, an error text, or neither, which means the path is to be
    // opened as a flat image. The test needs `error` to be empty when this function is called.
    if (std::unique_ptr<Drive> container = open_container(target, error)) return container;
    if (!error.empty()) return nullptr;
    bool read_only = target.read_only;
    int fd = open_image(target.path, read_only);
    if (fd < 0) {
        error = std::string("cannot open ") + target.path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    uint64_t size = 0;
    Extent extent;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = std::string("cannot examine it: ") + std::strerror(errno);
    // The chain stops at the first failure, so `error` keeps that step's text. Blocking mode is
    // restored before the partition table is read.
    ok = ok && image_size(fd, st, size, error) && blocking(fd, error) &&
         drive_extent(fd, st, target, size, extent, error);
    const ImageIdentity image = identity_of(target.path, st);
    // Locking comes last, so the failure path has only the descriptor to close. The lock request
    // follows the mode the file was really opened in.
    ok = ok && lock_image(fd, image, !read_only, error);
    if (!ok) {
        ::close(fd);
        // The steps above leave only the end of a sentence; this gives, for example, "floppy.img
        // is empty".
        error = target.path + " " + error;
        return nullptr;
    }
    DriveOrigin origin{canonical_path(target.path), target.partition, ""};
    return std::make_unique<FileDrive>(fd, extent.base, extent.size, read_only, image, origin);
}

std::unique_ptr<Drive> open_partition(std::unique_ptr<Drive> whole, int partition,
                                      std::string& error) {
    // The reader uses the disc through a reference while `whole` still owns it; ownership moves
    // only after the last read. On failure the disc is destroyed together with `whole`.
    Drive& disc = *whole;
    const ImageReader read = [&disc](uint64_t offset, void* buffer, size_t length) {
        return disc.read(offset, buffer, length) == status_ok;
    };
    Extent extent;
    if (!locate_volume(read, disc.size(), partition, extent, error)) return nullptr;
    // A volume that covers the entire disc needs no window, so the drive is handed back as it
    // came.
    if (extent.base == 0 && extent.size == disc.size()) return whole;
    return std::make_unique<DriveWindow>(std::move(whole), extent.base, extent.size);
}

int map_drives_from_environment(std::string& message) {
    std::string errors;
    int mapped = 0;
    for (int letter = 0; letter < drive_letters; ++letter) {
        std::string name = std::string("MORVANE_") + static_cast<char>('A' + letter);
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0') continue;
        std::string error;
        std::unique_ptr<Drive> drive = open_drive(parse_drive_mapping(value), error);
        // One bad mapping does not stop the others: if A opens and B fails, A stays in the table,
        // yet the result is -1 and the message names B.
        if (drive == nullptr) {
            errors += "morvane: drive " + std::string(1, static_cast<char>('A' + letter)) + " (" +
                      name + "=" + value + "): " + error + "\n";
            continue;
        }
        map_drive(letter, std::move(drive));
        ++mapped;
    }
    bool any_mapped = false;  // images named on the command line count too
    for (int letter = 0; letter < drive_letters; ++letter)
        any_mapped = any_mapped || drive_at(letter) != nullptr;
    // Success needs both no error and at least one drive in the table. The result may be 0 when
    // the drives were all mapped beforehand.
    if (errors.empty() && any_mapped) return mapped;
    message = errors.empty() ? "morvane: no drive is mapped.\n" : errors;
    message += mapping_help;
    return -1;
}

}  // namespace pc
