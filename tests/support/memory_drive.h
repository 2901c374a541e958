// A drive held in memory, with status codes injectable per sector, for tests
// of every disc error.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "media/drive.h"

namespace test {

class MemoryDrive : public pc::Drive {
  public:
    explicit MemoryDrive(std::vector<uint8_t> bytes, bool read_only = false);

    uint64_t size() const override;
    bool read_only() const override;
    uint8_t read(uint64_t offset, void* buffer, size_t length) override;
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override;

    // Transfers that touch byte range [offset, offset + length) fail with
    // `status` (reads, writes or both).
    void fail_reads(uint64_t offset, uint64_t length, uint8_t status);
    void fail_writes(uint64_t offset, uint64_t length, uint8_t status);
    void set_read_only(bool read_only);

    std::vector<uint8_t>& bytes() { return bytes_; }
    int reads() const { return reads_; }
    uint64_t bytes_read() const { return bytes_read_; }  // by the reads that succeeded
    int writes() const { return writes_; }

  private:
    struct Fault {
        uint64_t offset, length;
        uint8_t status;
    };
    static uint8_t fault_status(const std::vector<Fault>& faults, uint64_t offset, size_t length);
    std::vector<uint8_t> bytes_;
    bool read_only_;
    std::vector<Fault> read_faults_, write_faults_;
    int reads_ = 0, writes_ = 0;
    uint64_t bytes_read_ = 0;
};

}  // namespace test
