// Finding a pattern inside one sector under a mask.
#include "search/sector_match.h"

#include <gtest/gtest.h>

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

}  // namespace
