// Fuzz target: the image target's work on large discs (up to 65,535 sectors
// of 512 bytes: FATs above 64 KB, logical sector numbers up to the 16-bit
// wrap) held sparsely, as runs of bytes over zeros.
//
// Input: the image's size in sectors (2 bytes, little-endian), then runs of
// [first sector (2 bytes)] [length in bytes (2 bytes)] [that many bytes].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "disc_exercise.h"
#include "fuzz_run.h"
#include "media/drive.h"
#include "pc/pc.h"

namespace {

constexpr size_t sector_bytes = 512;
constexpr int spare_returns = 64;
// Status lines drawn from the start of the disc (the last ones are drawn too).
constexpr uint32_t status_lines = 2048;

uint16_t word_at(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct Run {
    uint64_t offset;
    const uint8_t* bytes;
    size_t length;
};

// Zeros with the runs laid over them, later runs over earlier ones.
class SparseDrive : public pc::Drive {
  public:
    SparseDrive(uint64_t size, std::vector<Run> runs) : size_(size), runs_(std::move(runs)) {}
    uint64_t size() const override { return size_; }
    bool read_only() const override { return true; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (offset > size_ || length > size_ - offset) return pc::status_sector_not_found;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, length);
        for (const Run& run : runs_) {
            const uint64_t first = std::max(offset, run.offset);
            const uint64_t end = std::min(offset + length, run.offset + run.length);
            if (first < end)
                std::memcpy(out + (first - offset), run.bytes + (first - run.offset),
                            static_cast<size_t>(end - first));
        }
        return pc::status_ok;
    }
    uint8_t write(uint64_t, const void*, size_t) override { return pc::status_write_protected; }

  private:
    uint64_t size_;
    std::vector<Run> runs_;
};

std::vector<Run> parse_runs(const uint8_t* data, size_t size) {
    std::vector<Run> runs;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint64_t offset = uint64_t{word_at(data + at)} * sector_bytes;
        size_t length = word_at(data + at + 2);
        at += 4;
        length = std::min(length, size - at);
        runs.push_back({offset, data + at, length});
        at += length;
    }
    return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint64_t image_size = uint64_t{word_at(data)} * sector_bytes;
    static fuzz::HeadlessFrontEnd front_end;
    fuzz::start_run(front_end);
    front_end.set_keys(nullptr, 0, spare_returns);
    pc::map_drive(0, std::make_unique<SparseDrive>(image_size, parse_runs(data + 2, size - 2)));
    fuzz::run_program_code(
        [&] { fuzz::exercise_disc(static_cast<size_t>(image_size), status_lines); });
    fuzz::end_run();
    return 0;
}
