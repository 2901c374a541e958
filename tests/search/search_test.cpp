// The string and byte-sequence search over a floppy built in memory: where it
// stops, what it shows, and what it leaves in DiscState.
#include "search/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "disc/sector_access.h"
#include "platform/keyboard.h"
#include "search_fixture.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "support/scenario.h"

namespace {

using test::go_to;
// The 1.44 MB floppy: 18 sectors a track, two sides, 2880 sectors.
using test::logical_of_position;

const std::string not_found_text = "This string cannot be found - please press a key";

struct Placed {
    uint16_t logical;
    uint32_t offset;
    std::string bytes;
};

struct StringCase {
    const char* name;
    std::vector<Placed> placed;
    uint16_t start;
    std::string typed;
    std::string mask_answer;
    bool found;
    uint16_t logical;  // where the search leaves the position
    uint16_t entry_section, entry_offset;
    int disc_errors = 0;            // read failures reported on the way
    uint16_t total_sectors = 2880;  // a partial last track when not a multiple of 36
};

const StringCase string_cases[] = {
    {"mask DF finds ABC", {{40, 10, "ABC"}}, 0, "abc", "DF", true, 40, 0, 10},
    {"mask DF finds aBc", {{41, 20, "aBc"}}, 0, "abc", "df", true, 41, 0, 20},
    {"mask FF finds only abc",
     {{40, 10, "ABC"}, {41, 20, "aBc"}, {42, 30, "abc"}},
     0,
     "abc",
     "",
     true,
     42,
     0,
     30},
    {"byte 300 is section 1, byte 44", {{100, 300, "needle"}}, 0, "needle", "", true, 100, 1, 44},
    {"a match across two sectors is not found",
     {{50, 510, "WX"}, {51, 0, "YZ"}},
     20,
     "WXYZ",
     "",
     false,
     20,
     0,
     0},
    {"the sector on show is not searched",
     {{7, 0, "here"}, {9, 0, "here"}},
     7,
     "here",
     "",
     true,
     9,
     0,
     0},
    {"from the last sector it ends at once", {{5, 0, "abc"}}, 2879, "abc", "", false, 2879, 0, 0},
    {"last sector of the disc is searched",
     {{2879, 508, "tail"}},
     2000,
     "tail",
     "",
     true,
     2879,
     1,
     252},
    // Logical sector 2850 lies on the partial track 79, which the volume
    // holds: the scan reads on to the volume's last sector and ends there.
    {"beyond the last full track", {{3, 1, "abc"}}, 2850, "abc", "", false, 2850, 0, 0, 0, 2870},
};

TEST(Search, StringOutcomes) {
    for (const auto& c : string_cases) {
        SCOPED_TRACE(c.name);
        test::DiscLayout layout;
        layout.total_sectors = c.total_sectors;
        std::vector<uint8_t> image = test::DiscBuilder(layout).build();
        for (const auto& p : c.placed) test::put_bytes(image, p.logical, p.offset, p.bytes);

        test::Scenario s;
        test::MemoryDrive& drive = s.map_memory_drive(0, image);
        s.line(c.typed).line(c.mask_answer);
        for (int i = 0; i < c.disc_errors; ++i) s.key(' ');
        if (!c.found)
            s.checkpoint([](test::Scenario& t) {
                 EXPECT_EQ(t.row(22).substr(0, not_found_text.size()), not_found_text);
                 EXPECT_EQ(t.bell_count(), 1);
             }).key(' ');
        int16_t result = 0;
        int reads_before = 0;
        ASSERT_EQ(s.run_code([&] {
            ASSERT_TRUE(test::recognise_drive_a());
            go_to(c.start);
            reads_before = drive.reads();
            result = search_for_string();
        }),
                  0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(logical_of_position(), c.logical);
        EXPECT_EQ(disc.position.entry_section, c.entry_section);
        EXPECT_EQ(disc.position.entry_offset, c.entry_offset);
        EXPECT_EQ(s.bell_count(), (c.found ? 0 : 1) + c.disc_errors);
        EXPECT_EQ(pattern_length, c.typed.size());
        if (c.start == 2879) {
            EXPECT_EQ(drive.reads(), reads_before);
        }
    }
}

TEST(Search, ScreenDuringAndAfterTheSearch) {
    test::Scenario s;
    s.map_memory_drive(0, test::floppy_image());
    s.checkpoint([](test::Scenario& t) { EXPECT_EQ(t.text(21, 0, 8), "String: "); })
        .line("absent")
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.text(20, 0, 39), "Current search mask value is: FF (#255)");
            EXPECT_EQ(t.text(21, 0, 40), "Search mask (precede by # for decimal): ");
        })
        .line("")
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.row(20), std::string(80, ' '));
            EXPECT_EQ(t.text(21, 0, 37), "Searching...   (Press a key to abort)");
            EXPECT_EQ(t.text(22, 0, static_cast<int>(not_found_text.size())), not_found_text);
        })
        .click(0, 40, 10);  // a mouse press ends the wait as a key does
    ASSERT_EQ(s.run_code([] {
        mouse_detect();
        ASSERT_TRUE(test::recognise_drive_a());
        go_to(100);
        search_for_string();
    }),
              0);
    EXPECT_EQ(logical_of_position(), 100);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(s.row(row), std::string(80, ' ')) << row;
}

TEST(Search, EmptyStringRunsNothing) {
    test::Scenario s;
    test::MemoryDrive& drive = s.map_memory_drive(0, test::floppy_image());
    s.line("");
    int16_t result = 1;
    int reads_before = 0;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        go_to(10);
        reads_before = drive.reads();
        result = search_for_string();
    }),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(drive.reads(), reads_before);
    EXPECT_EQ(pattern_length, 0);
    EXPECT_EQ(logical_of_position(), 10);
}

// After a match the next search starts in the following sector, so a second
// match in the same sector is never found.
TEST(Search, NextOccurrenceSkipsTheRestOfTheSector) {
    std::vector<uint8_t> image = test::floppy_image();
    test::put_bytes(image, 40, 10, "abc");
    test::put_bytes(image, 40, 100, "abc");
    test::put_bytes(image, 60, 5, "abc");
    test::Scenario s;
    s.map_memory_drive(0, image);
    s.line("abc").line("").line("").line("").key(' ');
    std::vector<uint16_t> stops;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        search_for_string();
        stops.push_back(logical_of_position());
        stops.push_back(disc.position.entry_offset);
        disc.position.entry_offset = 0;
        search_disc(pattern_length);
        stops.push_back(logical_of_position());
        stops.push_back(disc.position.entry_offset);
        disc.position.entry_offset = 0;
        search_disc(pattern_length);
        stops.push_back(logical_of_position());
    }),
              0);
    EXPECT_EQ(stops, (std::vector<uint16_t>{40, 10, 60, 5, 60}));
    EXPECT_EQ(s.bell_count(), 1);
}

// A sector whose read failed is reported and not compared: the SectorBuffer
// still holds the sector before it, which carries the pattern.
TEST(Search, UnreadableSectorIsReportedAndSkipped) {
    std::vector<uint8_t> image = test::floppy_image();
    test::put_bytes(image, 39, 0, "abc");
    test::put_bytes(image, 45, 7, "abc");
    test::Scenario s;
    test::MemoryDrive& drive = s.map_memory_drive(0, image);
    drive.fail_reads(40 * 512, 512, 0x04);
    s.line("abc")
        .line("")
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.text(21, 0, 34), "Disc read error - Sector not found");
            EXPECT_EQ(t.text(22, 0, 18), "please press a key");
        })
        .key(' ');
    ASSERT_EQ(s.run_code([] {
        ASSERT_TRUE(test::recognise_drive_a());
        go_to(39);
        read_current_sector();
        search_for_string();
    }),
              0);
    EXPECT_EQ(logical_of_position(), 45);
    EXPECT_EQ(disc.position.entry_offset, 7);
    EXPECT_EQ(s.bell_count(), 1);
}

// Esc (or the right button) at a report stops the search on the sector that
// failed, so a disc whose end cannot be read does not ask for a key per sector.
TEST(Search, EscapeAtAReportStopsTheSearch) {
    for (const bool by_mouse : {false, true}) {
        SCOPED_TRACE(by_mouse ? "right button" : "Esc");
        std::vector<uint8_t> image = test::floppy_image();
        test::put_bytes(image, 300, 0, "abc");
        test::Scenario s;
        test::MemoryDrive& drive = s.map_memory_drive(0, image);
        drive.fail_reads(41 * 512, 200 * 512, 0x04);
        s.line("abc").line("").key(' ');  // the first report goes on
        if (by_mouse)
            s.click(1, 10, 10);
        else
            s.key(0x1B);
        ASSERT_EQ(s.run_code([] {
            ASSERT_TRUE(test::recognise_drive_a());
            mouse_detect();
            go_to(40);
            read_current_sector();
            search_for_string();
        }),
                  0);
        EXPECT_EQ(logical_of_position(), 42);
        EXPECT_EQ(s.bell_count(), 2);  // two reports, no not-found message
        EXPECT_EQ(s.text(22, 0, 30), std::string(30, ' '));
    }
}

// The key arrives once the scan has passed an unreadable sector (whose report
// takes the key before it): the scan stops on the sector it reached, and the
// position is not put back.
TEST(Search, KeyStopsTheScanWhereItIs) {
    test::Scenario s;
    test::MemoryDrive& drive = s.map_memory_drive(0, test::floppy_image());
    drive.fail_reads(150 * 512, 512, 0x04);
    s.line("absent").line("").key(' ').key_during_work('x');
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        go_to(100);
        search_for_string();
    }),
              0);  // the key was taken by the abort test, not left for a command
    EXPECT_EQ(logical_of_position(), 150);
    EXPECT_EQ(disc.position.entry_section, 0);
    EXPECT_EQ(disc.position.entry_offset, 0);
    EXPECT_EQ(s.bell_count(), 1);  // the read error's, no not-found bell
}

// Where a scan from `start` stops: the first sector after it that holds the
// pattern wholly inside it under the mask, at its first such start, tried
// start by start and sector by sector; an unreadable sector is passed over.
struct Stop {
    bool found;
    uint32_t logical, offset;
};
Stop reference_scan(const std::vector<uint8_t>& image, uint16_t size, uint32_t start,
                    const std::vector<uint8_t>& pattern, uint8_t mask, uint32_t unreadable) {
    const uint32_t sectors = static_cast<uint32_t>(image.size() / size);
    for (uint32_t n = start + 1; n < sectors; ++n) {
        if (n == unreadable) continue;
        for (uint32_t at = 0; at + pattern.size() <= size; ++at) {
            size_t j = 0;
            while (j < pattern.size() && ((image[n * size + at + j] ^ pattern[j]) & mask) == 0) ++j;
            if (j == pattern.size()) return {true, n, at};
        }
    }
    return {false, start, 0};
}

// Random discs with the pattern put where the scan's runs of sectors could
// go wrong: across a sector boundary and across the boundary between two
// runs (neither is a match), on the last bytes of a run's last sector or the
// first of the next run's first sector, in the volume's last sector, under
// masks with bits flipped outside them, and past an unreadable sector in the
// middle of a run. Each scan stops where the sector-by-sector scan does,
// with that sector in the SectorBuffer.
TEST(Search, ScanAgreesWithASectorBySectorReference) {
    const uint16_t sizes[] = {512, 128};
    const uint8_t masks[] = {0xFF, 0xDF, 0x7F, 0xF0};
    std::mt19937 random(30);
    const auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (const uint16_t size : sizes) {
        test::DiscLayout layout;
        layout.bytes_per_sector = size;
        const std::vector<uint8_t> blank = test::DiscBuilder(layout).build();
        const uint32_t sectors = static_cast<uint32_t>(blank.size() / size);
        const uint32_t run = 128;  // sectors the scan reads at once, at these sizes
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> image = blank;
            for (size_t i = 80 * size; i < image.size(); ++i)
                image[i] = static_cast<uint8_t>(random());
            const uint32_t start = 80 + below(400);
            const uint8_t mask = masks[trial % 4];
            std::vector<uint8_t> pattern(1 + below(trial % 3 == 0 ? 81 : 8));
            for (auto& byte : pattern) byte = static_cast<uint8_t>('a' + below(26));
            const uint32_t length = static_cast<uint32_t>(pattern.size());
            // Sectors where runs meet, and the volume's last one.
            const uint32_t near[] = {start + run, start + run + 1, start + 2 * run,
                                     start + 1 + below(sectors - start - 1), sectors - 1};
            for (int copy = 0; copy < 3; ++copy) {
                const uint32_t n = near[below(std::size(near))];
                const uint32_t ends[] = {0, size - length, size - length + 1 + below(length),
                                         below(size - length + 1)};
                const uint32_t offset = ends[below(std::size(ends))];
                for (uint32_t j = 0; j < length && n * size + offset + j < image.size(); ++j)
                    image[n * size + offset + j] =
                        pattern[j] ^ static_cast<uint8_t>(random() & ~mask);
            }
            const uint32_t unreadable = trial % 5 == 0 ? start + run / 2 : 0;
            const Stop expected = reference_scan(image, size, start, pattern, mask, unreadable);
            SCOPED_TRACE(testing::Message() << "size " << size << " trial " << trial << " start "
                                            << start << " length " << length);
            test::Scenario s;
            test::MemoryDrive& drive = s.map_memory_drive(0, image);
            const bool passes_unreadable =
                unreadable != 0 && (!expected.found || expected.logical > unreadable);
            if (unreadable != 0) drive.fail_reads(uint64_t{unreadable} * size, size, 0x04);
            if (passes_unreadable) s.key(' ');
            int16_t result = -1;
            ASSERT_EQ(s.run_code([&] {
                ASSERT_TRUE(test::recognise_drive_a());
                go_to_logical_sector(start);
                std::memcpy(search_pattern, pattern.data(), length);
                search_mask = mask;
                result = scan_disc(static_cast<uint16_t>(length));
            }),
                      0);
            EXPECT_EQ(result, expected.found ? 1 : 0);
            EXPECT_EQ(logical_sector_of_position(), expected.logical);
            EXPECT_EQ(s.bell_count(), passes_unreadable ? 1 : 0);
            if (!expected.found) continue;
            EXPECT_EQ(disc.position.entry_section * 256u + disc.position.entry_offset,
                      expected.offset);
            EXPECT_EQ(std::memcmp(sector_buffer, image.data() + expected.logical * size, size), 0);
        }
    }
}

struct ByteCase {
    const char* name;
    std::vector<std::string> lines;  // byte answers, then the mask answer
    std::vector<uint8_t> pattern;
    const char* message;  // on row 22 after the second answer, or nullptr
};

const ByteCase byte_cases[] = {
    {"hex, decimal, no range", {"#300", "ff", "#65", "", ""}, {0x2C, 0xFF, 0x41}, nullptr},
    {"bad number asked again",
     {"2c", "zz", "41", "", ""},
     {0x2C, 0x41},
     "Bad number - please try again"},
};

TEST(Search, ByteSequenceEntry) {
    for (const auto& c : byte_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = test::floppy_image();
        test::put_bytes(image, 70, 3, std::string(c.pattern.begin(), c.pattern.end()));
        test::Scenario s;
        s.map_memory_drive(0, image);
        s.checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.text(20, 0, 51), "Enter one byte at a time (precede by # for decimal)");
            EXPECT_EQ(t.text(21, 0, 6), "Byte: ");
        });
        for (size_t i = 0; i < c.lines.size(); ++i) {
            s.line(c.lines[i]);
            if (i == 1 && c.message != nullptr) {
                const std::string message = c.message;
                s.checkpoint([message](test::Scenario& t) {
                    EXPECT_EQ(t.text(22, 0, static_cast<int>(message.size())), message);
                });
            }
        }
        ASSERT_EQ(s.run_code([] {
            ASSERT_TRUE(test::recognise_drive_a());
            enter_byte_sequence();
        }),
                  0);
        EXPECT_EQ(std::vector<uint8_t>(search_pattern, search_pattern + pattern_length), c.pattern);
        EXPECT_EQ(logical_of_position(), 70);
        EXPECT_EQ(disc.position.entry_offset, 3);
    }
}

TEST(Search, EightyTwoBytesKeepEightyOne) {
    test::Scenario s;
    s.map_memory_drive(0, test::floppy_image());
    for (int i = 0; i < 81; ++i) s.line("41");
    s.line("42").line("").key(' ');  // the 82nd line is dropped; mask kept; not found
    ASSERT_EQ(s.run_code([] {
        ASSERT_TRUE(test::recognise_drive_a());
        enter_byte_sequence();
    }),
              0);
    EXPECT_EQ(pattern_length, 81);
    EXPECT_EQ(search_pattern[80], 0x41);
    EXPECT_EQ(search_pattern[81], 0);
    EXPECT_EQ(s.bell_count(), 1);
}

TEST(Search, EmptyByteListRunsNothing) {
    test::Scenario s;
    test::MemoryDrive& drive = s.map_memory_drive(0, test::floppy_image());
    s.line("");
    int reads_before = 0;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        reads_before = drive.reads();
        enter_byte_sequence();
    }),
              0);
    EXPECT_EQ(drive.reads(), reads_before);
    EXPECT_EQ(pattern_length, 0);
    EXPECT_EQ(s.row(20), std::string(80, ' '));
}

struct MaskCase {
    const char* answer;
    const char* message;
};

const MaskCase refused_masks[] = {
    {"0", "Between 01 and FF please!"},        {"100", "Between 01 and FF please!"},
    {"#256", "Between 01 and FF please!"},     {"8000", "Between 01 and FF please!"},
    {"FFFF", "Bad number - please try again"}, {"#", "Bad number - please try again"},
};

TEST(Search, MaskAnswersOutOfRangeAreAskedAgain) {
    for (const auto& c : refused_masks) {
        SCOPED_TRACE(c.answer);
        const std::string message = c.message;
        test::Scenario s;
        s.line(c.answer)
            .checkpoint([message](test::Scenario& t) {
                EXPECT_EQ(t.text(22, 0, static_cast<int>(message.size())), message);
                EXPECT_EQ(t.text(21, 0, 11), "Search mask");
            })
            .line("#32");
        ASSERT_EQ(s.run_code([] { ask_search_mask(); }), 0);
        EXPECT_EQ(search_mask, 0x20);
        EXPECT_EQ(s.row(20), std::string(80, ' '));
    }
}

TEST(Search, EmptyMaskAnswerKeepsTheMaskShown) {
    test::Scenario s;
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.text(20, 0, 39), "Current search mask value is: DF (#223)");
     }).line("");
    ASSERT_EQ(s.run_code([] {
        search_mask = 0xDF;
        ask_search_mask();
    }),
              0);
    EXPECT_EQ(search_mask, 0xDF);
    EXPECT_EQ(s.row(20), std::string(80, ' '));
}

}  // namespace
