// Finding a pattern inside sectors under a mask.
#include "search/sector_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct MatchCase {
    const char* name;
    std::vector<std::pair<int, std::string>> placed;  // offset, bytes
    std::string pattern;
    uint8_t mask;
    uint16_t size;
    int expected;
};

const MatchCase match_cases[] = {
    {"exact", {{100, "abc"}}, "abc", 0xFF, 512, 100},
    {"mask FF tells cases apart", {{10, "ABC"}, {20, "aBc"}}, "abc", 0xFF, 512, -1},
    {"mask DF finds ABC", {{10, "ABC"}}, "abc", 0xDF, 512, 10},
    {"mask DF finds aBc", {{20, "aBc"}}, "abc", 0xDF, 512, 20},
    {"mask applies to the pattern too", {{30, "xyz"}}, "XYZ", 0xDF, 512, 30},
    {"first of two", {{7, "ab"}, {300, "ab"}}, "ab", 0xFF, 512, 7},
    {"first byte agrees, rest differs", {{5, "abd"}, {50, "abc"}}, "abc", 0xFF, 512, 50},
    {"one byte", {{0, "Q"}}, "Q", 0xFF, 512, 0},
    {"one byte under a mask", {{3, "\xC1"}}, "A", 0x7F, 512, 3},
    {"ends on the last byte", {{509, "end"}}, "end", 0xFF, 512, 509},
    {"would run past the end", {{510, "en"}}, "end", 0xFF, 512, -1},
    {"masked run past the end", {{510, "EN"}}, "end", 0xDF, 512, -1},
    {"only the sector's bytes count", {{256, "abc"}}, "abc", 0xFF, 256, -1},
    {"128-byte sector", {{125, "abc"}}, "abc", 0xFF, 128, 125},
    {"1024-byte sector", {{1000, "abc"}}, "abc", 0xDF, 1024, 1000},
    {"empty pattern", {{0, "abc"}}, "", 0xFF, 512, -1},
};

TEST(SectorMatch, Cases) {
    for (const auto& c : match_cases) {
        SCOPED_TRACE(c.name);
        // Bytes beyond `size` hold the pattern's tail, which must never be read
        // as part of a match.
        std::vector<uint8_t> sector(1024 + 2, '.');
        sector[c.size] = 'd';
        sector[c.size + 1] = 'd';
        for (const auto& [offset, bytes] : c.placed)
            for (size_t i = 0; i < bytes.size(); ++i)
                sector[offset + i] = static_cast<uint8_t>(bytes[i]);
        const auto* pattern = reinterpret_cast<const uint8_t*>(c.pattern.data());
        EXPECT_EQ(find_in_sector(sector.data(), c.size, pattern,
                                 static_cast<uint16_t>(c.pattern.size()), c.mask),
                  c.expected);
    }
}

TEST(SectorMatch, LongestPatternFillsSector) {
    std::vector<uint8_t> sector(128);
    for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 3);
    EXPECT_EQ(find_in_sector(sector.data(), 128, sector.data(), 128, 0xFF), 0);
    EXPECT_EQ(find_in_sector(sector.data(), 128, sector.data() + 47, 81, 0xFF), 47);
    EXPECT_EQ(find_in_sector(sector.data(), 80, sector.data(), 81, 0xFF), -1);
}

// The first start where every byte agrees under the mask and the pattern
// stays inside its sector, tried one by one.
int naive_find(const std::vector<uint8_t>& bytes, uint16_t size,
               const std::vector<uint8_t>& pattern, uint8_t mask) {
    if (pattern.empty() || pattern.size() > size) return -1;
    for (size_t i = 0; i + pattern.size() <= bytes.size(); ++i) {
        if (i % size + pattern.size() > size) continue;
        size_t j = 0;
        while (j < pattern.size() && ((bytes[i + j] ^ pattern[j]) & mask) == 0) ++j;
        if (j == pattern.size()) return static_cast<int>(i);
    }
    return -1;
}

// Random runs of one to three sectors of every size over a small alphabet
// (so that first bytes agree often and matches sit anywhere, the last start,
// the blocks' edges and across sectors included), patterns cut from the
// bytes or made up, under masks that leave one to eight bits: the same
// answer as the naive scan every time.
TEST(SectorMatch, AgreesWithNaiveScan) {
    const uint16_t sizes[] = {128, 256, 512, 1024, 4096};
    const uint8_t masks[] = {0xFF, 0xDF, 0x7F, 0xF0, 0x0F, 0x81, 0x01, 0x80};
    const uint8_t alphabets[] = {2, 4, 0};  // 0: any byte
    std::mt19937 random(30);
    for (const uint16_t size : sizes)
        for (const uint8_t mask : masks)
            for (const uint8_t letters : alphabets)
                for (int trial = 0; trial < 40; ++trial) {
                    const uint32_t sectors = trial % 2 == 0 ? 1 : 3;
                    std::vector<uint8_t> bytes(size_t{sectors} * size);
                    for (auto& byte : bytes) {
                        const auto value = static_cast<uint8_t>(random());
                        byte = letters == 0 ? value : static_cast<uint8_t>('a' + value % letters);
                    }
                    const size_t length = 1 + random() % (trial % 4 == 0 ? 81 : 6);
                    std::vector<uint8_t> pattern(length);
                    const size_t cut = random() % (bytes.size() - length + 1);
                    for (size_t j = 0; j < length; ++j)
                        pattern[j] = trial % 3 == 0 ? static_cast<uint8_t>('a' + random() % 4)
                                                    : bytes[cut + j] ^ (random() % 2 ? 0x20 : 0);
                    SCOPED_TRACE(testing::Message()
                                 << "size " << size << " sectors " << sectors << " mask "
                                 << int{mask} << " length " << length << " trial " << trial);
                    EXPECT_EQ(find_in_sectors(bytes.data(), sectors, size, pattern.data(),
                                              static_cast<uint16_t>(length), mask),
                              naive_find(bytes, size, pattern, mask));
                }
}

}  // namespace
