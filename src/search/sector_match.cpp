#include "search/sector_match.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define MORVANE_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t block_starts = 64;

// What a start is tested on first: its first and its last byte.
struct Ends {
    uint8_t mask, first, last;
    uint16_t last_offset;  // of the pattern's last byte
};

// Goes through the blocks of 64 starts from `block` while a whole block
// lies below `starts`, and stops at the first one where a start's first and
// last bytes both agree (bit i of `bits` for start block + i). Returns that
// block, or the first one not tried (`bits` then unset). Mask FFh skips the
// AND.
using BlockScan = uint32_t (*)(const uint8_t* bytes, uint32_t block, uint32_t starts, const Ends& e,
                               uint64_t& bits);

#if defined(__SSE2__)
template <bool Masked>
__m128i agreeing_16(const uint8_t* at, const Ends& e) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + e.last_offset));
    if (Masked) {
        const __m128i mask = _mm_set1_epi8(static_cast<char>(e.mask));
        first = _mm_and_si128(first, mask);
        last = _mm_and_si128(last, mask);
    }
    return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(static_cast<char>(e.first))),
                         _mm_cmpeq_epi8(last, _mm_set1_epi8(static_cast<char>(e.last))));
}

uint64_t bits_of(__m128i agree) {
    return static_cast<uint16_t>(_mm_movemask_epi8(agree));
}

template <bool Masked>
uint32_t scan_blocks(const uint8_t* bytes, uint32_t block, uint32_t starts, const Ends& e,
                     uint64_t& bits) {
    for (; block + block_starts <= starts; block += block_starts) {
        const uint8_t* at = bytes + block;
        const __m128i a0 = agreeing_16<Masked>(at, e), a1 = agreeing_16<Masked>(at + 16, e);
        const __m128i a2 = agreeing_16<Masked>(at + 32, e), a3 = agreeing_16<Masked>(at + 48, e);
        const __m128i any = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, a3));
        if (_mm_movemask_epi8(any) == 0) continue;
        bits = bits_of(a0) | bits_of(a1) << 16 | bits_of(a2) << 32 | bits_of(a3) << 48;
        return block;
    }
    return block;
}
#else
template <bool Masked>
uint32_t scan_blocks(const uint8_t* bytes, uint32_t block, uint32_t starts, const Ends& e,
                     uint64_t& bits) {
    for (; block + block_starts <= starts; block += block_starts) {
        bits = 0;
        for (uint32_t i = 0; i < block_starts; ++i) {
            const uint8_t* at = bytes + block + i;
            if ((at[0] & e.mask) == e.first && (at[e.last_offset] & e.mask) == e.last)
                bits |= uint64_t{1} << i;
        }
        if (bits != 0) return block;
    }
    return block;
}
#endif

#if defined(MORVANE_AVX2)
// The same 32 bytes at a time, on processors that have AVX2.
template <bool Masked>
[[gnu::target("avx2")]] __m256i agreeing_32(const uint8_t* at, const Ends& e) {
    __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + e.last_offset));
    if (Masked) {
        const __m256i mask = _mm256_set1_epi8(static_cast<char>(e.mask));
        first = _mm256_and_si256(first, mask);
        last = _mm256_and_si256(last, mask);
    }
    return _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(static_cast<char>(e.first))),
                            _mm256_cmpeq_epi8(last, _mm256_set1_epi8(static_cast<char>(e.last))));
}

template <bool Masked>
[[gnu::target("avx2")]] uint32_t scan_blocks_avx2(const uint8_t* bytes, uint32_t block,
                                                  uint32_t starts, const Ends& e, uint64_t& bits) {
    for (; block + block_starts <= starts; block += block_starts) {
        const __m256i low = agreeing_32<Masked>(bytes + block, e);
        const __m256i high = agreeing_32<Masked>(bytes + block + 32, e);
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any) != 0) continue;
        bits = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
               uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
        return block;
    }
    return block;
}
#endif

#if defined(MORVANE_AVX2)
// Whether the processor has AVX2 and the system saves the vector registers
// it uses (XCR0). Asked the first time a search scans: the compiler's own
// check runs CPUID at every start of the program, a slow instruction in a
// virtual machine.
bool runs_avx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned sse_and_avx_state = 0x6;
    if ((low & sse_and_avx_state) != sse_and_avx_state) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#endif

BlockScan block_scan(bool masked) {
#if defined(MORVANE_AVX2)
    static const bool avx2 = runs_avx2();
    if (avx2) return masked ? scan_blocks_avx2<true> : scan_blocks_avx2<false>;
#endif
    return masked ? scan_blocks<true> : scan_blocks<false>;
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

// Only the starts whose first and last bytes agree are compared in full.
// The last block ends on the last start, overlapping the one before; the
// starts already tried are dropped from it.
int32_t find_by_blocks(const Candidate& c, uint32_t starts) {
    const Ends e{c.mask, static_cast<uint8_t>(c.pattern[0] & c.mask),
                 static_cast<uint8_t>(c.pattern[c.length - 1] & c.mask),
                 static_cast<uint16_t>(c.length - 1)};
    const BlockScan scan = block_scan(c.mask != 0xFF);
    uint32_t tried = 0;  // starts below this one turned out no match
    while (tried < starts) {
        uint64_t bits = 0;
        uint32_t block = scan(c.bytes, tried, starts, e, bits);
        if (block + block_starts > starts) {  // the whole blocks are done
            const uint32_t scanned = block;
            if (scanned == starts) return -1;
            block = starts - block_starts;
            scan(c.bytes, block, starts, e, bits);
            bits &= ~uint64_t{0} << (scanned - block);
        }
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
    return find_by_blocks(c, starts);
}
