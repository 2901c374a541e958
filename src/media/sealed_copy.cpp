// The copy is made in the kernel (sendfile from the file's pages into the
// memory file's), so the bytes cross no buffer of ours; a file sendfile does
// not read from is copied through one.
#include "media/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "media/file_io.h"

namespace pc {

namespace {

constexpr unsigned all_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

int new_memory_file() {
    return ::memfd_create("container", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Copies what `in` reads, at most `most` bytes, into `out`; the count copied
// in `copied`. False on an error or when `in` holds more.
bool send_all(int in, int out, size_t most, size_t& copied) {
    copied = 0;
    for (bool kernel_copies = true;;) {
        const size_t want = most - copied + 1;  // one more shows a larger file
        ssize_t n = kernel_copies ? ::sendfile(out, in, nullptr, want) : -1;
        if (n < 0 && kernel_copies && copied == 0 && (errno == EINVAL || errno == ENOSYS)) {
            kernel_copies = false;
            continue;
        }
        if (!kernel_copies) {
            uint8_t chunk[65536];
            n = ::read(in, chunk, want < sizeof chunk ? want : sizeof chunk);
            if (n > 0 && !write_whole(out, chunk, static_cast<size_t>(n))) return false;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        copied += static_cast<size_t>(n);
        if (copied > most) return false;
    }
}

}  // namespace

SealedCopy::~SealedCopy() {
    release();
}

SealedCopy::SealedCopy(SealedCopy&& other) noexcept
    : fd_(other.fd_), data_(other.data_), size_(other.size_) {
    other.fd_ = -1;
    other.data_ = nullptr;
    other.size_ = 0;
}

SealedCopy& SealedCopy::operator=(SealedCopy&& other) noexcept {
    if (this != &other) {
        release();
        std::swap(fd_, other.fd_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    return *this;
}

void SealedCopy::release() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

bool SealedCopy::copy_file(int fd, size_t most) {
    release();
    fd_ = new_memory_file();
    if (fd_ < 0 || !send_all(fd, fd_, most, size_) || !seal_and_map()) {
        release();
        return false;
    }
    return true;
}

bool SealedCopy::copy_bytes(const uint8_t* bytes, size_t size) {
    release();
    fd_ = new_memory_file();
    size_ = size;
    if (fd_ < 0 || !write_whole(fd_, bytes, size) || !seal_and_map()) {
        release();
        return false;
    }
    return true;
}

// Sealed before it is mapped, and mapped privately: a shared mapping of a
// write-sealed file is refused by older kernels, and no write ever reaches
// the pages through a private one.
bool SealedCopy::seal_and_map() {
    if (::fcntl(fd_, F_ADD_SEALS, all_seals) != 0) return false;
    if (size_ == 0) return true;
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
    if (at == MAP_FAILED) return false;
    data_ = static_cast<const uint8_t*>(at);
    return true;
}

}  // namespace pc
