// A read-only window of mapped pages over an open image file, so that a
// sector read is a copy from memory rather than a system call. Owns its
// mapping and the bus-error handler that guards it; never writes the file.
// Used by the file drives only (pc/drives).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

class MappedWindow {
public:
    // `fd` stays owned by the caller and open while the window lives.
    MappedWindow(int fd, bool usable);
    ~MappedWindow();
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;

    // Copies `length` bytes (at most max_copy) at byte `offset` of the file,
    // which the caller has checked lie inside the file as it was opened.
    // False when the window cannot serve them: no mapping could be made, or
    // the file has shrunk under it (from then on it never serves again); the
    // caller then reads with pread, which tells what is there.
    bool copy(uint64_t offset, void* buffer, size_t length);

    static constexpr size_t max_copy = 64 * 1024;

private:
    bool map_around(uint64_t offset, size_t length);
    void unmap();

    int fd_;
    bool usable_;
    uint8_t* start_ = nullptr;
    uint64_t first_ = 0;  // file offset of start_
    size_t mapped_ = 0;   // bytes mapped from there
};

}  // namespace pc
