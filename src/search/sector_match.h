// Finding a pattern inside one sector under a bit mask. Pure: reads only the
// bytes it is given, changes nothing, allocates nothing.
#pragma once
#include <cstdint>

// Offset of the first position where the whole pattern lies inside the
// `size` bytes of `sector` and every byte agrees under `mask` (both sides
// ANDed with it), or -1. A pattern running past the end is no match; an
// empty pattern matches nowhere.
int16_t find_in_sector(const uint8_t* sector, uint16_t size, const uint8_t* pattern,
                       uint16_t length, uint8_t mask);
