/*
 * Serves reads and writes from a byte vector that never grows. Each call is counted first, even
 * one that fails, then checked against the injected faults and the size; nothing is copied unless
 * every check passes.
 */
#include "support/memory_drive.h"

#include <cstring>

namespace test {

MemoryDrive::MemoryDrive(std::vector<uint8_t> bytes, bool read_only)
    : bytes_(std::move(bytes)), read_only_(read_only) {}

uint64_t MemoryDrive::size() const {
    return bytes_.size();
}
bool MemoryDrive::read_only() const {
    return read_only_;
}

uint8_t MemoryDrive::fault_status(const std::vector<Fault>& faults, uint64_t offset,
                                  size_t length) {
    // Half-open ranges overlap when each starts before the other ends: a fault at 512 for 512
    // bytes misses a read of 0 to 511. The first match in order of adding wins.
    for (const Fault& f : faults)
        if (offset < f.offset + f.length && f.offset < offset + length) return f.status;
    return pc::status_ok;
}

uint8_t MemoryDrive::read(uint64_t offset, void* buffer, size_t length) {
    ++reads_;
    if (uint8_t s = fault_status(read_faults_, offset, length)) return s;
    // Subtracting after the offset test avoids an overflow in offset + length.
    if (offset > bytes_.size() || length > bytes_.size() - offset)
        return pc::status_sector_not_found;
    std::memcpy(buffer, bytes_.data() + offset, length);
    bytes_read_ += length;
    return pc::status_ok;
}

uint8_t MemoryDrive::write(uint64_t offset, const void* buffer, size_t length) {
    ++writes_;
    // Write protection comes before any injected write fault.
    if (read_only_) return pc::status_write_protected;
    if (uint8_t s = fault_status(write_faults_, offset, length)) return s;
    if (offset > bytes_.size() || length > bytes_.size() - offset)
        return pc::status_sector_not_found;
    std::memcpy(bytes_.data() + offset, buffer, length);
    return pc::status_ok;
}

void MemoryDrive::fail_reads(uint64_t offset, uint64_t length, uint8_t status) {
    read_faults_.push_back({offset, length, status});
}
void MemoryDrive::fail_writes(uint64_t offset, uint64_t length, uint8_t status) {
    write_faults_.push_back({offset, length, status});
}
void MemoryDrive::set_read_only(bool read_only) {
    read_only_ = read_only;
}

}  // namespace test
