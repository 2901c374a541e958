// Read-only windows of mapped pages over an open image file, so that a
// sector read is a copy from memory rather than a system call. Owns its
// mappings and the bus-error handler that guards it; never writes the file.
// Used by the file drives only (media/drives).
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

    // Windows kept mapped at once (the least recently used one moves).
    static constexpr int window_count = 4;

  private:
    struct Window {
        uint8_t* start = nullptr;
        uint64_t first = 0;  // file offset of start
        size_t mapped = 0;   // bytes mapped from there
        uint64_t used = 0;   // when reads last moved to it
        bool holds(uint64_t offset, size_t length) const;
    };
    Window* window_for(uint64_t offset, size_t length);
    // The slow part of window_for: another kept window, or a new mapping.
    Window* other_window_for(uint64_t offset, size_t length);
    // `follows`: where the window of the last copy ends (0: none).
    bool map_around(Window& w, uint64_t offset, size_t length, uint64_t follows);
    void unmap_all();
    void confirm_file_reaches(const Window& w, uint64_t end);

    int fd_;
    bool usable_;
    uint64_t file_size_ = 0;  // as the file was when the drive opened it
    uint64_t copies_ = 0;
    Window windows_[window_count];
    Window* last_ = nullptr;  // the window that served the last copy
};

}  // namespace pc
