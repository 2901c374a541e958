// Image files and block devices as drives.
#include "media/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "media/image_guard.h"
#include "media/mapped_window.h"
#include "state/boot_sector.h"
#include "state/little_endian.h"

namespace pc {

namespace {

constexpr size_t shortest_pread_run = 32 * 1024;

// A drive over the whole of an open file or device. Its bytes can be read
// before it is locked (to find the volume on it); the lock it takes it gives
// back when it goes.
class FileDrive : public Drive {
  public:
    FileDrive(int fd, uint64_t size, bool read_only, const ImageIdentity& image)
        : fd_(fd),
          size_(size),
          read_only_(read_only),
          image_(image),
          window_(fd, image.regular_file) {}
    ~FileDrive() override {
        if (locked_) unlock_image(image_);
        ::close(fd_);
    }

    bool lock(std::string& error) {
        locked_ = lock_image(fd_, image_, !read_only_, error);
        return locked_;
    }
    FileDrive(const FileDrive&) = delete;
    FileDrive& operator=(const FileDrive&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }

    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        // An image file is read through its mapped pages; pread tells what
        // the mapping cannot (a device, or a file that has shrunk). A long
        // read goes by pread too: the kernel's one copy costs less than
        // faulting the pages in and copying them again.
        if (length < shortest_pread_run && window_.copy(offset, buffer, length)) return status_ok;
        return read_file(offset, buffer, length);
    }

    uint8_t read_run(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        return read_file(offset, buffer, length);
    }

    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        if (read_only_) return status_write_protected;
        if (!inside(offset, length)) return status_sector_not_found;
        const uint8_t guard = check_before_write(fd_, image_, offset + length);
        if (guard != status_ok) return guard;
        auto* p = static_cast<const uint8_t*>(buffer);
        for (size_t done = 0; done < length;) {
            ssize_t n = ::pwrite(fd_, p + done, length - done, static_cast<off_t>(offset + done));
            if (n > 0) {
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
        return device == image_.device && inode == image_.inode;
    }

  private:
    bool inside(uint64_t offset, size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    uint8_t read_file(uint64_t offset, void* buffer, size_t length) {
        auto* p = static_cast<uint8_t*>(buffer);
        for (size_t done = 0; done < length;) {
            ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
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
    int fd_;
    uint64_t size_;
    bool read_only_;
    bool locked_ = false;
    ImageIdentity image_;
    MappedWindow window_;
};

bool cannot_write(int error) {
    return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY ||
           error == EISDIR;  // a directory is refused with its own message below
}

// Opens the file for writing if it may be written; `read_only` tells what
// came of it. Never waits: a FIFO opens at once (and is refused by its type).
int open_image(const std::string& path, bool& read_only) {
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

}  // namespace

Medium open_image_medium(const std::string& path, bool read_only, std::string& error) {
    int fd = open_image(path, read_only);
    if (fd < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return {};
    }
    struct stat st;
    uint64_t size = 0;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = std::string("cannot examine it: ") + std::strerror(errno);
    ok = ok && image_size(fd, st, size, error) && blocking(fd, error);
    if (!ok) {
        ::close(fd);
        error = path + " " + error;
        return {};
    }
    auto file = std::make_unique<FileDrive>(fd, size, read_only, identity_of(path, st));
    Medium medium;
    medium.block_size = logical_block_size(fd, st);
    medium.read_table = [fd](uint64_t offset, void* buffer, size_t length) {
        return ::pread(fd, buffer, length, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(length);
    };
    medium.lock = [drive = file.get()](std::string& why) { return drive->lock(why); };
    medium.disc = std::move(file);
    return medium;
}

}  // namespace pc
