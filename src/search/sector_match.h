// Finding a pattern inside sectors under a bit mask. Pure: reads only the
// bytes it is given, changes nothing, allocates nothing.
#pragma once
#include <cstdint>

// Offset in `bytes` (`sectors` sectors of `size` bytes each, one after the
// other) of the first position where the whole pattern lies inside one
// sector and every byte agrees under `mask` (both sides ANDed with it), or
// -1. A pattern that runs on into the next sector, or past the end, is no
// match; an empty pattern matches nowhere.
int32_t find_in_sectors(const uint8_t* bytes, uint32_t sectors, uint16_t size,
                        const uint8_t* pattern, uint16_t length, uint8_t mask);

// The same inside one sector.
inline int16_t find_in_sector(const uint8_t* sector, uint16_t size, const uint8_t* pattern,
                              uint16_t length, uint8_t mask) {
    return static_cast<int16_t>(find_in_sectors(sector, 1, size, pattern, length, mask));
}
