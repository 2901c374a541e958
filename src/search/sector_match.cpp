#include "search/sector_match.h"

#include <cstring>

namespace {

// Mask FFh: the C library's byte scan finds candidates for the first byte;
// the last byte turns most of them down before the block compare of the rest.
int16_t find_exact(const uint8_t* sector, uint16_t last_start, const uint8_t* pattern,
                   uint16_t length) {
    const uint8_t* at = sector;
    const uint8_t* end = sector + last_start + 1;
    while (at < end) {
        const void* hit = std::memchr(at, pattern[0], static_cast<size_t>(end - at));
        if (hit == nullptr) return -1;
        at = static_cast<const uint8_t*>(hit);
        if (at[length - 1] == pattern[length - 1] &&
            std::memcmp(at + 1, pattern + 1, length - 1u) == 0)
            return static_cast<int16_t>(at - sector);
        ++at;
    }
    return -1;
}

bool rest_agrees(const uint8_t* at, const uint8_t* pattern, uint16_t length, uint8_t mask) {
    for (uint16_t j = 1; j < length; ++j)
        if (((at[j] ^ pattern[j]) & mask) != 0) return false;
    return true;
}

int16_t find_masked(const uint8_t* sector, uint16_t last_start, const uint8_t* pattern,
                    uint16_t length, uint8_t mask) {
    const uint8_t first = pattern[0] & mask;
    for (uint16_t i = 0; i <= last_start; ++i) {
        if ((sector[i] & mask) != first) continue;
        if (rest_agrees(sector + i, pattern, length, mask)) return static_cast<int16_t>(i);
    }
    return -1;
}

}  // namespace

int16_t find_in_sector(const uint8_t* sector, uint16_t size, const uint8_t* pattern,
                       uint16_t length, uint8_t mask) {
    if (length == 0 || length > size) return -1;
    const uint16_t last_start = static_cast<uint16_t>(size - length);
    if (mask == 0xFF) return find_exact(sector, last_start, pattern, length);
    return find_masked(sector, last_start, pattern, length, mask);
}
