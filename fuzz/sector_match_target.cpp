// Fuzz target: the match inside one sector against the plain scan that tries
// every start byte by byte. The input's first byte is the mask, the second
// the pattern's length (1 to 81), the third picks the sector size (128 to
// 4,096 bytes); the pattern follows, then the sector's bytes (the rest of
// the sector zeros). Both must name the same first start.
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

int plain_find(const uint8_t* sector, size_t size, const uint8_t* pattern, size_t length,
               uint8_t mask) {
    for (size_t start = 0; start + length <= size; ++start) {
        size_t j = 0;
        while (j < length && ((sector[start + j] ^ pattern[j]) & mask) == 0) ++j;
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
    if (size < header_size + length) return 0;
    const uint8_t* pattern = data + header_size;
    // The sector sits at the end of its buffer, so that a read past it is
    // caught by the address sanitizer.
    const uint8_t* bytes = pattern + length;
    const size_t given = size - header_size - length;
    std::vector<uint8_t> sector(sector_size);
    for (size_t i = 0; i < sector_size && i < given; ++i) sector[i] = bytes[i];
    const int found =
        find_in_sector(sector.data(), sector_size, pattern, static_cast<uint16_t>(length), mask);
    if (found != plain_find(sector.data(), sector_size, pattern, length, mask)) std::abort();
    return 0;
}
