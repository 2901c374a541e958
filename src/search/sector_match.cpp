#include "search/sector_match.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t block_starts = 64;

// What a start is first tested on: its first and its last byte.
struct Ends {
    uint8_t mask, first, last;
    uint16_t last_offset;  // of the pattern's last byte
};

// Bit i set when the byte at `at + i` agrees with `value` under `mask`, for
// the 64 bytes from `at`: sixteen at a time in vector registers where the
// processor has them. Mask FFh skips the AND.
template <bool Masked>
uint64_t agreeing_bytes(const uint8_t* at, uint8_t mask, uint8_t value) {
#if defined(__SSE2__)
    const __m128i masks = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    uint64_t bits = 0;
    for (uint32_t part = 0; part < block_starts; part += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part));
        if (Masked) bytes = _mm_and_si128(bytes, masks);
        const __m128i agree = _mm_cmpeq_epi8(bytes, values);
        bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(agree))} << part;
    }
    return bits;
#else
    uint64_t bits = 0;
    for (uint32_t i = 0; i < block_starts; ++i)
        if ((at[i] & mask) == value) bits |= uint64_t{1} << i;
    return bits;
#endif
}

template <bool Masked>
uint64_t agreeing_starts(const uint8_t* at, const Ends& e) {
    return agreeing_bytes<Masked>(at, e.mask, e.first) &
           agreeing_bytes<Masked>(at + e.last_offset, e.mask, e.last);
}

bool agrees_at(const uint8_t* at, const uint8_t* pattern, uint16_t length, uint8_t mask) {
    if (mask == 0xFF) return std::memcmp(at, pattern, length) == 0;
    for (uint16_t j = 0; j < length; ++j)
        if (((at[j] ^ pattern[j]) & mask) != 0) return false;
    return true;
}

// The pattern at `start` agrees and stays inside its sector.
struct Candidate {
    const uint8_t* bytes;
    uint16_t size;
    const uint8_t* pattern;
    uint16_t length;
    uint8_t mask;
    bool matches(uint32_t start) const {
        return start % size <= static_cast<uint32_t>(size - length) &&
               agrees_at(bytes + start, pattern, length, mask);
    }
};

// The first and last bytes of 64 starts are tested at once, and only the
// starts where both agree are compared in full. The last block ends on the
// last start, overlapping the one before; the starts already tried are
// dropped from it.
template <bool Masked>
int32_t find_by_blocks(const Candidate& c, uint32_t starts) {
    const Ends e{c.mask, static_cast<uint8_t>(c.pattern[0] & c.mask),
                 static_cast<uint8_t>(c.pattern[c.length - 1] & c.mask),
                 static_cast<uint16_t>(c.length - 1)};
    uint32_t tried = 0;  // starts below this one turned out no match
    while (tried < starts) {
        const uint32_t block = tried + block_starts <= starts ? tried : starts - block_starts;
        uint64_t bits =
            agreeing_starts<Masked>(c.bytes + block, e) & (~uint64_t{0} << (tried - block));
        for (; bits != 0; bits &= bits - 1) {
            const uint32_t at = block + static_cast<uint32_t>(std::countr_zero(bits));
            if (c.matches(at)) return static_cast<int32_t>(at);
        }
        tried = block + block_starts;
    }
    return -1;
}

}  // namespace

int32_t find_in_sectors(const uint8_t* bytes, uint32_t sectors, uint16_t size,
                        const uint8_t* pattern, uint16_t length, uint8_t mask) {
    if (length == 0 || length > size || sectors == 0) return -1;
    const Candidate c{bytes, size, pattern, length, mask};
    const uint32_t starts = sectors * size - length + 1u;
    if (starts < block_starts) {
        for (uint32_t i = 0; i < starts; ++i)
            if (c.matches(i)) return static_cast<int32_t>(i);
        return -1;
    }
    return mask == 0xFF ? find_by_blocks<false>(c, starts) : find_by_blocks<true>(c, starts);
}
