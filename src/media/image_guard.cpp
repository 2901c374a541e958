// Advisory locks (flock) on mapped images and the checks before a write.
#include "media/image_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "media/drive.h"

namespace pc {

namespace {

std::string refusal;  // why check_before_write last refused

// A lock this process holds, on its own descriptor, for every mapping of
// the file (two partitions of one hard-disc image are one file).
struct HeldLock {
    uint64_t device, inode;
    int fd;
    bool exclusive;
    int users;
};
// Drives close during exit too, so the list outlives every static.
std::vector<HeldLock>& held_locks() {
    static auto* locks = new std::vector<HeldLock>;
    return *locks;
}

HeldLock* held_lock(const ImageIdentity& image) {
    for (HeldLock& lock : held_locks())
        if (lock.device == image.device && lock.inode == image.inode) return &lock;
    return nullptr;
}

bool try_flock(int fd, bool exclusive) {
    for (;;) {
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

const char locked_message[] =
    "is locked by another program using it (an image mapped for writing is one "
    "program's alone; read-only mappings share)";

}  // namespace

ImageIdentity identity_of(const std::string& path, const struct stat& st) {
    ImageIdentity image;
    image.path = path;
    image.device = st.st_dev;
    image.inode = st.st_ino;
    image.regular_file = S_ISREG(st.st_mode);
    return image;
}

bool lock_image(int fd, const ImageIdentity& image, bool for_writing, std::string& error) {
    if (HeldLock* lock = held_lock(image)) {
        if (for_writing && !lock->exclusive) {
            if (!try_flock(lock->fd, true)) {
                // The kernel let go of the shared lock before it tried for
                // the exclusive one: the mappings that read still need it
                // (only a writer that came in between can take it first).
                try_flock(lock->fd, false);
                error = locked_message;
                return false;
            }
            lock->exclusive = true;
        }
        ++lock->users;
        return true;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        error = "cannot be locked: no descriptor left";
        return false;
    }
    if (!try_flock(own, for_writing)) {
        const bool locked = errno == EWOULDBLOCK;
        ::close(own);
        // A file system without locks (some network ones) cannot be guarded.
        if (!locked) return true;
        error = locked_message;
        return false;
    }
    held_locks().push_back({image.device, image.inode, own, for_writing, 1});
    return true;
}

void unlock_image(const ImageIdentity& image) {
    std::vector<HeldLock>& locks = held_locks();
    for (size_t i = 0; i < locks.size(); ++i) {
        HeldLock& lock = locks[i];
        if (lock.device != image.device || lock.inode != image.inode) continue;
        if (--lock.users > 0) return;
        ::close(lock.fd);
        locks.erase(locks.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

uint8_t check_before_write(int fd, const ImageIdentity& image, uint64_t end) {
    struct stat named;
    if (::stat(image.path.c_str(), &named) != 0) {
        refusal = "the image file has been deleted or renamed";
        return status_write_protected;
    }
    if (named.st_dev != image.device || named.st_ino != image.inode) {
        refusal = "the image file has been replaced by another";
        return status_write_protected;
    }
    if (!image.regular_file) return status_ok;
    struct stat open_file;
    if (::fstat(fd, &open_file) != 0) {
        refusal = "the image file cannot be looked at";
        return status_write_protected;
    }
    if (static_cast<uint64_t>(open_file.st_size) < end) {
        refusal = "the image file has shrunk";
        return status_sector_not_found;
    }
    return status_ok;
}

const std::string& image_write_refusal() {
    return refusal;
}

void forget_image_write_refusal() {
    refusal.clear();
}

FileVersion version_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
            int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

uint8_t check_version(const std::string& path, const FileVersion& version) {
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) return status_write_protected;
    return version_of(named) == version ? status_ok : status_write_protected;
}

}  // namespace pc
