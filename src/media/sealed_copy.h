// A file's bytes as they stood when they were copied, in a memory file
// sealed against every change. The editor reads them through a read-only
// mapping; a reader process hands the same file by name to a library that
// opens files itself (and may write back what it opened), which can then
// neither change nor resize it. No copy of the bytes is made for the reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

class SealedCopy {
  public:
    SealedCopy() = default;
    ~SealedCopy();
    SealedCopy(SealedCopy&& other) noexcept;
    SealedCopy& operator=(SealedCopy&& other) noexcept;
    SealedCopy(const SealedCopy&) = delete;
    SealedCopy& operator=(const SealedCopy&) = delete;

    // The bytes `fd` reads from where it stands to its end, at most `most`;
    // false when they cannot be read, are more, or no memory file is had.
    bool copy_file(int fd, size_t most);
    bool copy_bytes(const uint8_t* bytes, size_t size);

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // A name that opens the copy, in this process and in its forked children.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    int fd() const { return fd_; }

  private:
    bool seal_and_map();
    void release();
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace pc
