// Shared pieces of the reliability tests: key scan codes of the commands,
// screen searches, and a drive that records every write it is given.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/drive.h"
#include "platform/key_codes.h"
#include "support/disc_builder.h"
#include "support/memory_drive.h"
#include "support/scenario.h"

namespace test {

constexpr uint8_t key_ctrl_f = 0x06;

// Scan codes of the extended keys the editor binds by default.
namespace scan {
constexpr uint8_t alt_q = 0x10, alt_w = 0x11, alt_e = 0x12, alt_r = 0x13, alt_t = 0x14;
constexpr uint8_t alt_u = 0x16, alt_p = 0x19, alt_s = 0x1F, alt_f = 0x21, alt_g = 0x22;
constexpr uint8_t alt_h = 0x23, alt_k = 0x25, alt_l = 0x26, alt_c = 0x2E, alt_n = 0x31,
                  alt_m = 0x32;
constexpr uint8_t f1 = 0x3B, home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B;
constexpr uint8_t right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51;
constexpr uint8_t insert = 0x52, del = 0x53;
}  // namespace scan

inline bool screen_shows(const Scenario& s, const std::string& text) {
    return s.screen().find(text) != std::string::npos;
}

// The status line as one text: it runs on from row 1 into row 2.
inline std::string status_text(const Scenario& s) {
    return s.row(1) + s.row(2);
}

// A drive over a MemoryDrive that keeps, for every write it passes on, the
// byte range and whether the hook said it was allowed at that moment.
class RecordingDrive : public pc::Drive {
  public:
    struct Write {
        uint64_t offset;
        size_t length;
        bool allowed;
    };
    RecordingDrive(std::vector<uint8_t> bytes, std::function<bool()> write_allowed)
        : memory_(std::move(bytes)), write_allowed_(std::move(write_allowed)) {}

    uint64_t size() const override { return memory_.size(); }
    bool read_only() const override { return memory_.read_only(); }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        return memory_.read(offset, buffer, length);
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        uint8_t status = memory_.write(offset, buffer, length);
        if (status == pc::status_ok) writes_.push_back({offset, length, write_allowed_()});
        return status;
    }

    MemoryDrive& memory() { return memory_; }
    const std::vector<Write>& writes() const { return writes_; }

  private:
    MemoryDrive memory_;
    std::function<bool()> write_allowed_;
    std::vector<Write> writes_;
};

}  // namespace test
