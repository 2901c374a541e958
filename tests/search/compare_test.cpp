// The scan for the next differing sector between two drives, which reads
// both in runs: every stop it makes, scan after scan, is the stop a sector by
// sector comparison makes, wherever the differences and unreadable sectors
// fall against the runs.
#include "search/compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "search_fixture.h"
#include "state/comparison.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "support/scenario.h"

namespace {

constexpr uint32_t start = 40;  // the sector on show when the first scan starts
constexpr uint32_t none = 0;

// A sector given against the scan's runs: `plus` sectors on from the first
// sector of run `run` of the first scan (the first run begins after
// `start`); run -1 counts from the end of the drive, -1 being its last
// sector.
struct At {
    int run;
    int plus;
};

struct Stop {
    uint32_t logical;
    uint32_t offset;  // the first differing byte (0 when the other drive cannot read it)
    bool other_readable;
    bool operator==(const Stop&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Stop& s) {
        return out << "sector " << s.logical << " byte " << s.offset
                   << (s.other_readable ? "" : " (unreadable)");
    }
};

struct CompareCase {
    const char* name;
    std::vector<std::pair<At, uint32_t>> changed;  // a sector of the other drive, the byte changed
    int other_extra;                               // sectors the other drive has more (or fewer)
    At own_unreadable;                             // no_sector: none
    At other_unreadable;
};

constexpr At no_sector = {-1, 0};

const CompareCase cases[] = {
    {"identical drives", {}, 0, no_sector, no_sector},
    {"the last and first sectors where runs meet",
     {{{1, -1}, 511}, {{1, 0}, 0}, {{2, 0}, 7}},
     0,
     no_sector,
     no_sector},
    {"two differences in one run, and the run's first sector",
     {{{0, 0}, 3}, {{0, 5}, 0}, {{0, 6}, 1}},
     0,
     no_sector,
     no_sector},
    {"the volume's last sector", {{{-1, -1}, 100}}, 0, no_sector, no_sector},
    {"the other drive shorter: its last sector, nothing past it",
     {{{-1, -1}, 9}},
     -300,
     no_sector,
     no_sector},
    {"the other drive longer: the shown drive's last sector, nothing past it",
     {{{-1, -301}, 9}, {{-1, -5}, 9}},
     300,
     no_sector,
     no_sector},
    {"an unreadable sector of the shown drive inside a run is reported and passed",
     {{{1, 9}, 0}, {{1, 20}, 4}},
     0,
     {1, 10},
     no_sector},
    {"the shown drive unreadable after a difference in the same run",
     {{{1, 3}, 0}},
     0,
     {1, 40},
     no_sector},
    {"an unreadable sector of the other drive inside a run differs",
     {{{2, 30}, 2}},
     0,
     no_sector,
     {1, 10}},
    {"the other drive unreadable in the run's last sector", {}, 0, no_sector, {1, -1}},
};

uint32_t sector_at(At at, uint32_t run, uint32_t sectors) {
    const int base =
        at.run < 0 ? static_cast<int>(sectors) : static_cast<int>(start + 1 + at.run * run);
    return static_cast<uint32_t>(base + at.plus);
}

uint32_t unreadable_sector(At at, uint32_t run, uint32_t sectors) {
    return at.run == no_sector.run && at.plus == no_sector.plus ? none
                                                                : sector_at(at, run, sectors);
}

// Every stop of the scan from `start` on, one sector at a time.
std::vector<Stop> reference_stops(const std::vector<uint8_t>& own,
                                  const std::vector<uint8_t>& other, uint32_t size,
                                  uint32_t own_bad, uint32_t other_bad) {
    const uint32_t sectors = static_cast<uint32_t>(std::min(own.size(), other.size()) / size);
    std::vector<Stop> stops;
    for (uint32_t n = start + 1; n < sectors; ++n) {
        if (n == own_bad) continue;
        if (n == other_bad) {
            stops.push_back({n, 0, false});
            continue;
        }
        for (uint32_t i = 0; i < size; ++i)
            if (own[n * size + i] != other[n * size + i]) {
                stops.push_back({n, i, true});
                break;
            }
    }
    return stops;
}

std::vector<uint8_t> random_disc(uint16_t size, uint16_t sectors) {
    test::DiscLayout layout;
    layout.bytes_per_sector = size;
    layout.total_sectors = sectors;
    std::vector<uint8_t> image = test::DiscBuilder(layout).build();
    image.resize(size_t{sectors} * size);
    uint32_t seed = 30;
    for (size_t i = start * size; i < image.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        image[i] = static_cast<uint8_t>(seed >> 16);
    }
    return image;
}

TEST(Compare, ScanStopsWhereASectorBySectorComparisonStops) {
    // Runs of 64 KB: 128 sectors of 512 bytes, 16 of 4,096.
    const uint16_t sizes[] = {512, 4096};
    for (const uint16_t size : sizes) {
        const uint32_t run = size == 512 ? 128 : 16;
        const uint16_t own_sectors = size == 512 ? 2880 : 720;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", sectors of " << size);
            const std::vector<uint8_t> own = random_disc(size, own_sectors);
            const uint16_t other_sectors = static_cast<uint16_t>(own_sectors + c.other_extra);
            std::vector<uint8_t> other = own;
            other.resize(size_t{other_sectors} * size, 0x5A);
            other[0x13] = static_cast<uint8_t>(other_sectors);  // the boot sector's count
            other[0x14] = static_cast<uint8_t>(other_sectors >> 8);
            const uint32_t common = std::min(own_sectors, other_sectors);
            for (const auto& [at, byte] : c.changed)
                other[size_t{sector_at(at, run, other_sectors)} * size + byte] ^= 0x10;
            const uint32_t own_bad = unreadable_sector(c.own_unreadable, run, common);
            const uint32_t other_bad = unreadable_sector(c.other_unreadable, run, common);
            const std::vector<Stop> expected =
                reference_stops(own, other, size, own_bad, other_bad);

            test::Scenario s;
            test::MemoryDrive& own_drive = s.map_memory_drive(0, own);
            test::MemoryDrive& other_drive = s.map_memory_drive(1, other);
            if (own_bad != none) own_drive.fail_reads(uint64_t{own_bad} * size, size, 0x04);
            if (other_bad != none) other_drive.fail_reads(uint64_t{other_bad} * size, size, 0x04);
            s.line("B");
            if (c.other_extra != 0) s.key(' ');  // the note on the drives' sizes
            if (own_bad != none) s.key(' ');     // the report of the unreadable sector
            std::vector<Stop> stops;
            bool matched_buffers = true;
            ASSERT_EQ(s.run_code([&] {
                ASSERT_TRUE(test::recognise_drive_a());
                ASSERT_EQ(ask_compare_drive(), 1);
                go_to_logical_sector(start);
                while (scan_for_difference() == 1) {
                    const uint32_t n = logical_sector_of_position();
                    stops.push_back(
                        {n, disc.position.entry_section * 256u + disc.position.entry_offset,
                         comparison.other_readable == 1});
                    matched_buffers =
                        matched_buffers &&
                        std::memcmp(sector_buffer, own.data() + n * size, size) == 0 &&
                        (comparison.other_readable == 0 ||
                         std::memcmp(comparison.other_sector, other.data() + n * size, size) == 0);
                }
                EXPECT_EQ(logical_sector_of_position(),
                          expected.empty() ? start : stops.back().logical);
            }),
                      0);
            EXPECT_EQ(stops, expected);
            EXPECT_TRUE(matched_buffers);
            EXPECT_EQ(s.bell_count(), own_bad != none ? 1 : 0);
        }
    }
}

}  // namespace
