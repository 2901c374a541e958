// A run of bytes of another drive (a partition inside a container) as a
// drive of its own. Owns the drive it looks into; touches nothing else.
#pragma once
#include <memory>

#include "media/drive.h"

namespace pc {

// Checks each transfer against the window's own length, then hands it to the drive beneath with
// the base added, so callers count offsets from the window's start.
class DriveWindow : public Drive {
  public:
    DriveWindow(std::unique_ptr<Drive> whole, uint64_t base, uint64_t size)
        : whole_(std::move(whole)), base_(base), size_(size) {}

    uint64_t size() const override { return size_; }
    bool read_only() const override { return whole_->read_only(); }
    const char* read_only_format() const override { return whole_->read_only_format(); }
    std::string write_failure_reason() const override { return whole_->write_failure_reason(); }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        return whole_->read(base_ + offset, buffer, length);
    }
    // Goes to the inner drive's read_run, not its read, so a drive that serves long runs
    // differently still does so.
    uint8_t read_run(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        return whole_->read_run(base_ + offset, buffer, length);
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        return whole_->write(base_ + offset, buffer, length);
    }
    bool same_file(uint64_t device, uint64_t inode) const override {
        return whole_->same_file(device, inode);
    }

  private:
    // Subtracting only after the first test keeps the sum from wrapping on a huge offset. With
    // size_ 1000 and offset 990, length 10 passes and 11 fails; offset 1000 passes only with
    // length 0.
    bool inside(uint64_t offset, size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    std::unique_ptr<Drive> whole_;
    uint64_t base_, size_;
};

}  // namespace pc
