#include "search/sector_match.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool agrees_at(const uint8_t* at, const uint8_t* pattern, uint16_t length, uint8_t mask) {
    for (uint16_t j = 0; j < length; ++j)
        if (((at[j] ^ pattern[j]) & mask) != 0) return false;
    return true;
}

constexpr uint32_t block_starts = 64;

// Bit i set when the byte at `at + i` agrees with `first` under `mask`, for
// the 64 bytes from `at`: sixteen at a time in vector registers where the
// processor has them.
uint64_t agreeing_bytes(const uint8_t* at, uint8_t mask, uint8_t first) {
#if defined(__SSE2__)
    const __m128i masks = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    uint64_t bits = 0;
    for (uint32_t part = 0; part < block_starts; part += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part));
        const __m128i agree = _mm_cmpeq_epi8(_mm_and_si128(bytes, masks), firsts);
        bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(agree))} << part;
    }
    return bits;
#else
    uint64_t bits = 0;
    for (uint32_t i = 0; i < block_starts; ++i)
        if ((at[i] & mask) == first) bits |= uint64_t{1} << i;
    return bits;
#endif
}

// Any other mask: the first and last bytes of 64 starts are tested at once,
// and only the starts where both agree are compared in full. The last block
// ends on the last start, overlapping the one before; the starts already
// tried are dropped from it.
int16_t find_masked(const uint8_t* sector, uint16_t last_start, const uint8_t* pattern,
                    uint16_t length, uint8_t mask) {
    const uint32_t starts = last_start + 1u;
    if (starts < block_starts) {
        for (uint32_t i = 0; i < starts; ++i)
            if (agrees_at(sector + i, pattern, length, mask)) return static_cast<int16_t>(i);
        return -1;
    }
    const uint8_t first = pattern[0] & mask;
    const uint8_t last = pattern[length - 1] & mask;
    uint32_t tried = 0;  // starts below this one turned out no match
    while (tried < starts) {
        const uint32_t block = tried + block_starts <= starts ? tried : starts - block_starts;
        uint64_t bits = agreeing_bytes(sector + block, mask, first) &
                        agreeing_bytes(sector + block + length - 1, mask, last) &
                        (~uint64_t{0} << (tried - block));
        for (; bits != 0; bits &= bits - 1) {
            const uint32_t at = block + static_cast<uint32_t>(std::countr_zero(bits));
            if (agrees_at(sector + at, pattern, length, mask)) return static_cast<int16_t>(at);
        }
        tried = block + block_starts;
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
