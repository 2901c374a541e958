// Fuzz target: the match inside a run of sectors against the plain scan that
// tries every start byte by byte. The input's first byte is the mask, the
// second the pattern's length (1 to 81), the third picks the sector size
// (128 to 4,096 bytes) and the number of sectors (1 to 4); the pattern
// follows, then the sectors' bytes (the rest zeros). Both must name the same
// first start that keeps the pattern inside one sector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "search/sector_match.h"

namespace {

constexpr uint16_t sector_sizes[] = {128, 256, 512, 1024, 2048, 4096};
constexpr size_t header_size = 3;
constexpr size_t longest_pattern = 81;

int plain_find(const std::vector<uint8_t>& bytes, size_t size, const uint8_t* pattern,
               size_t length, uint8_t mask) {
    for (size_t start = 0; start + length <= bytes.size(); ++start) {
        if (start % size + length > size) continue;
        size_t j = 0;
        while (j < length && ((bytes[start + j] ^ pattern[j]) & mask) == 0) ++j;
        if (j == length) return static_cast<int>(start);
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < header_size) return 0;
    const uint8_t mask = data[0];
    const size_t length = 1 + data[1] % longest_pattern;
    const uint16_t sector_size = sector_sizes[data[2] % std::size(sector_sizes)];
    const uint32_t sectors = 1 + data[2] / std::size(sector_sizes) % 4;
    if (size < header_size + length) return 0;
    const uint8_t* pattern = data + header_size;
    // The sectors fill their buffer, so that a read past them is caught by
    // the address sanitizer.
    const uint8_t* given = pattern + length;
    const size_t given_size = size - header_size - length;
    std::vector<uint8_t> run(size_t{sectors} * sector_size);
    for (size_t i = 0; i < run.size() && i < given_size; ++i) run[i] = given[i];
    const int found = find_in_sectors(run.data(), sectors, sector_size, pattern,
                                      static_cast<uint16_t>(length), mask);
    if (found != plain_find(run, sector_size, pattern, length, mask)) std::abort();
    return 0;
}
