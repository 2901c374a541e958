// The editor command loop: cursor arithmetic, position steps around the whole
// disc, section and side cycling, help, and pane clicks.
#include <gtest/gtest.h>

#include "editor/editor_scenario.h"
#include "state/disc_state.h"

namespace test {
namespace {

// Zero-based side and track with a one-based sector, as the editor shows them. The field order
// matters because expected values are written as bare braces, such as Position{0, 1, 2} for side
// 0, track 1, sector 2.
struct Position {
    uint16_t side;
    uint32_t track;
    uint16_t sector;
    bool operator==(const Position&) const = default;
};

// Reads the global disc state at the moment of the call, so it belongs inside a checkpoint, which
// runs when the key script reaches it during run().
Position position_now() {
    return {disc.position.side, disc.position.track, disc.position.sector};
}

void expect_cursor(const Scenario& s, int row, int column) {
    EXPECT_EQ(s.hardware_cursor().row, row);
    EXPECT_EQ(s.hardware_cursor().column, column);
}

// Each case starts on the first byte's high digit and checks where the cursor stands after the
// listed keys.
TEST(CommandLoop, CursorMovesWrapWithinTheSection) {
    const uint8_t L = scan::left, R = scan::right, U = scan::up, D = scan::down;
    const uint8_t tab = 0;  // stands for the Tab key in the lists below
    struct Case {
        const char* name;
        bool small_sectors;  // 128-byte sectors
        std::vector<uint8_t> keys;
        int row, column;
    };
    // Hex digits of byte n in a row stand at columns 6 + 3n and 7 + 3n, its character at 55 + n.
    // Left from the first digit therefore lands on byte 255's low digit: row 3 + 15 = 18, column 6
    // + 45 + 1 = 52. A 128-byte sector fills only rows 3 to 10.
    const Case cases[] = {
        {"start", false, {}, 3, 6},
        {"left from the first byte", false, {L}, 18, 52},
        {"left then right", false, {L, R}, 3, 6},
        {"right to the low digit", false, {R}, 3, 7},
        {"right to the next byte", false, {R, R}, 3, 9},
        {"up from the first row", false, {U}, 18, 6},
        {"down round the section", false, std::vector<uint8_t>(16, D), 3, 6},
        {"ascii pane", false, {tab}, 3, 55},
        {"ascii left wraps", false, {tab, L}, 18, 70},
        {"ascii right", false, {tab, R}, 3, 56},
        {"nibble flips in the ascii pane", false, {tab, R, tab}, 3, 10},
        {"128: left from the first byte", true, {L}, 10, 52},
        {"128: down wraps modulo 128", true, {L, D}, 3, 52},
        {"128: up from the first row", true, {U}, 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_memory_drive(0, c.small_sectors ? dos_disc(128, 26, 1, 2002) : floppy_360());
        s.key('A');
        // Tab goes in as an ordinary key and the arrows as extended scan codes; the marker 0 must
        // stay different from every arrow code.
        for (uint8_t k : c.keys) k == tab ? s.key(key_tab) : s.extended(k);
        // Capturing c by reference works because run() executes the checkpoint before this
        // iteration ends.
        s.checkpoint([&c](Scenario& s) { expect_cursor(s, c.row, c.column); });
        // Escape goes back to the drive prompt and Return there ends the program; without them the
        // script would not lead to a normal exit.
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

// Logical order: the side changes faster than the track.
Position position_of(uint32_t logical, uint16_t sectors, uint16_t heads) {
    // With 9 sectors and 2 heads, logical sector 19 gives side 19 / 9 % 2 = 0, track 19 / 9 / 2 =
    // 1 and sector 19 % 9 + 1 = 2.
    return {static_cast<uint16_t>(logical / sectors % heads),
            static_cast<uint16_t>(logical / sectors / heads),
            static_cast<uint16_t>(logical % sectors + 1)};
}

// Walks one full ring in each direction, by sector and by track, checking every step, so a wrong
// turn at a side or track boundary shows where it happens.
TEST(CommandLoop, PositionStepsRingAroundTheWholeDisc) {
    struct Disc {
        const char* name;
        std::vector<uint8_t> image;
        uint16_t sectors, heads, tracks;
    };
    const Disc discs[] = {
        {"one side", dos_disc(512, 9, 1, 360), 9, 1, 40},
        {"two sides", floppy_360(), 9, 2, 40},
    };
    struct Step {
        uint8_t scan;
        bool by_track;
        int direction;
    };
    const Step steps[] = {{scan::page_down, false, 1},
                          {scan::page_up, false, -1},
                          {scan::del, true, 1},
                          {scan::insert, true, -1}};
    for (const Disc& d : discs) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(d.name) + " key " + std::to_string(step.scan));
            // A track step visits each side of each track once: 40 * 2 = 80 steps on the two-sided
            // disc, against 720 sector steps.
            const uint32_t ring =
                step.by_track ? d.tracks * d.heads : d.tracks * d.heads * d.sectors;
            Scenario s;
            s.map_memory_drive(0, d.image);
            s.key('A');
            for (uint32_t i = 1; i <= ring; ++i) {
                // The 64-bit cast keeps backward steps negative; direction * i alone would be
                // unsigned. For i = 1 backward on a ring of 720 this gives -1, and adding the ring
                // gives 719: side 1, track 39, sector 9.
                const int64_t signed_index = static_cast<int64_t>(step.direction) * i % ring;
                const uint32_t index = static_cast<uint32_t>((signed_index + ring) % ring);
                // Scaling by the sectors per track keeps the sector at 1. On two sides, index 1
                // becomes logical sector 9, which is side 1 of track 0, not track 1.
                const Position expected = step.by_track
                                              ? position_of(index * d.sectors, d.sectors, d.heads)
                                              : position_of(index, d.sectors, d.heads);
                // Captured by value, since expected and i are gone by the time run() reaches these
                // checkpoints.
                s.extended(step.scan).checkpoint([expected, i](Scenario&) {
                    ASSERT_EQ(position_now(), expected) << "step " << i;
                });
            }
            s.key(key_escape).key(key_return);
            EXPECT_EQ(s.run({}), 0);
        }
    }
}

TEST(CommandLoop, SectionCyclingKeepsEditsAndHomesTheCursor) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    // The two digits fill byte 0 and move the cursor to byte 1, so its return to column 6 shows
    // the homing. The label 0100 is hexadecimal for 256, where the second section starts.
    s.key('A').keys("12").extended(scan::home).checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(19)), "SECTION 2 OF 2");
        EXPECT_EQ(s.text(3, 0, 4), "0100");
        expect_cursor(s, 3, 6);
    });
    // Right first moves the cursor off the home digit; otherwise the second homing would prove
    // nothing.
    s.extended(scan::right).extended(scan::home).checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(19)), "SECTION 1 OF 2");
        EXPECT_EQ(s.text(3, 6, 2), "12");
        EXPECT_EQ(sector_buffer[0], 0x12);
        expect_cursor(s, 3, 6);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(CommandLoop, SmallSectorsHaveNothingToCycle) {
    Scenario s;
    s.map_memory_drive(0, dos_disc(256, 16, 1, 640));
    // One side and a single 256-byte section leave Home and End without a target, so the cursor
    // stays on the low digit where typing 3 put it.
    s.key('A').keys("3").extended(scan::home).extended(scan::end).checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(19)), "");
        EXPECT_EQ(disc.position.side, 0);
        EXPECT_EQ(sector_buffer[0] >> 4, 3);  // no pass ended: the edit is still there
        expect_cursor(s, 3, 7);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(CommandLoop, SideCyclingKeepsTrackAndSector) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    // Two Del steps are needed to reach track 1 on side 0, because the first only goes to side 1
    // of track 0.
    s.key('A').extended(scan::page_down).extended(scan::del).extended(scan::del);
    s.checkpoint([](Scenario&) { EXPECT_EQ(position_now(), (Position{0, 1, 2})); });
    s.extended(scan::end).checkpoint([](Scenario& s) {
        EXPECT_EQ(position_now(), (Position{1, 1, 2}));
        EXPECT_EQ(s.text(1, 0, 41), "Drive: A  Side: 1  Track: 001  Sector: 02");
    });
    s.extended(scan::end).checkpoint([](Scenario&) {
        EXPECT_EQ(position_now(), (Position{0, 1, 2}));
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(CommandLoop, HelpRedrawsTheViewWithTheEditsKept) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    s.key('A').keys("9").extended(scan::f1).checkpoint(
        [](Scenario& s) { EXPECT_NE(s.row(0).find("Help Menu"), std::string::npos); });
    // Typing 9 had left the cursor on column 7; coming back from help puts it on column 6 again
    // while the edited digit stays.
    s.key(key_escape).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(0, 0, 25), "MS-DOS DISC SECTOR EDITOR");
        EXPECT_EQ(s.text(3, 6, 1), "9");
        EXPECT_EQ(sector_buffer[0] >> 4, 9);
        expect_cursor(s, 3, 6);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(CommandLoop, PaneClicksPlaceTheCursorAndGapsRingTheBell) {
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    // Clicks take column before row, the reverse of expect_cursor. Row 5, column 10 is the low
    // digit of byte 2 * 16 + 1 = 33, so typing 3 changes only that half and moves on to byte 34.
    s.key('A').click(0, 10, 5).checkpoint([](Scenario& s) { expect_cursor(s, 5, 10); });
    s.key('3').checkpoint([](Scenario& s) {
        EXPECT_EQ(sector_buffer[33] & 0x0F, 3);
        expect_cursor(s, 5, 12);
    });
    // In the character pane, row 4 and column 60 mean byte 16 + 5 = 21.
    s.click(1, 60, 4).checkpoint([](Scenario& s) { expect_cursor(s, 4, 60); });
    s.key('Z').checkpoint([](Scenario& s) {
        EXPECT_EQ(sector_buffer[21], 'Z');
        EXPECT_EQ(s.bell_count(), 0);
    });
    // Column 8 is the blank between the first two bytes' digits: the bell rings and the cursor
    // stays where typing Z left it.
    s.click(0, 8, 3).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.bell_count(), 1);
        expect_cursor(s, 4, 61);
    });
    s.click(0, 35, 1).checkpoint([](Scenario&) { EXPECT_EQ(disc.position.sector, 2); });
    // With 1 as the first argument the track field steps backward, wrapping from side 0 of track 0
    // to side 1 of track 39; the sector is kept.
    s.click(1, 24, 1).checkpoint([](Scenario&) {
        EXPECT_EQ(position_now(), (Position{1, 39, 2}));
    });
    s.click(0, 3, 1).checkpoint(
        [](Scenario& s) { EXPECT_EQ(trimmed(s.row(1)), "Drive name or RETURN to end:"); });
    s.key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// Commands that only ask first keep the pass, and so the unwritten edit, when
// the answer is empty or refused; an answer that moves ends the pass.
TEST(CommandLoop, DeclinedCommandsKeepThePassAndItsEdits) {
    constexpr uint8_t alt_s = 0x1F, alt_t = 0x14, alt_l = 0x26, alt_f = 0x21, alt_n = 0x31;
    constexpr uint8_t alt_c = 0x2E, alt_e = 0x12;
    struct Case {
        const char* name;
        uint8_t scan;
        std::string answer;  // typed, then Return; "N" is a key on its own
        bool kept;
    };
    const Case cases[] = {
        {"new sector, empty", alt_s, "", true},
        {"new track, empty", alt_t, "", true},
        {"new logical sector, empty", alt_l, "", true},
        {"new cluster, empty", alt_c, "", true},
        {"string search, empty", alt_f, "", true},
        {"next occurrence before any search", alt_n, "-", true},
        {"write refused", scan::alt_w, "N", true},
        {"DOS command, empty", alt_e, "", true},
        {"new sector 3", alt_s, "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        const std::vector<uint8_t> image = floppy_360();
        s.map_memory_drive(0, image);
        s.key('A').keys("12").extended(c.scan);
        // A "-" sends nothing at all, for a command that asks no question here, while an empty
        // answer still sends Return.
        if (c.answer == "N")
            s.key('N');
        else if (c.answer != "-")
            s.line(c.answer);
        s.checkpoint([&c, &image](Scenario& s) {
            // When the pass ends, the buffer holds sector 3 as read from the image, at offset 2 *
            // 512 because sectors count from 1.
            EXPECT_EQ(sector_buffer[0], c.kept ? 0x12 : image[2 * 512]);
            EXPECT_EQ(disc.position.sector, c.kept ? 1 : 3);
            if (c.kept) {
                EXPECT_EQ(s.text(3, 6, 2), "12");
                expect_cursor(s, 3, 9);
            }
        });
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
    }
}

TEST(CommandLoop, ClusterChainKeysFollowTheFile) {
    DiscBuilder builder = DiscBuilder::floppy_360();
    builder.file("SPLIT.BIN", std::vector<uint8_t>(2048, 0x5A), {5, 9});
    const uint16_t first_data = builder.first_data_sector();
    // Data clusters count from 2 and hold two sectors here, so cluster 5 starts 6 sectors after
    // the first data sector and cluster 9 starts 14 after it.
    auto at_cluster = [first_data](uint16_t cluster) {
        return position_of(first_data + 2u * (cluster - 2), 9, 2);
    };
    Scenario s;
    s.map_memory_drive(0, builder.build());
    s.key('A').extended(0x2E).line("5");
    s.checkpoint([&](Scenario&) { EXPECT_EQ(position_now(), at_cluster(5)); });
    s.key('>').checkpoint([&](Scenario&) { EXPECT_EQ(position_now(), at_cluster(9)); });
    // At the end of the chain > stays and says so until a key is pressed.
    s.key('>').checkpoint([&](Scenario& t) {
        EXPECT_EQ(position_now(), at_cluster(9));
        EXPECT_EQ(trimmed(t.row(22)), "End of file - please press a key");
    });
    // The message consumes the space, leaving the next key free to act as a command.
    s.key(' ').checkpoint([](Scenario& t) { EXPECT_EQ(trimmed(t.row(22)), ""); });
    s.key('<').checkpoint([&](Scenario&) { EXPECT_EQ(position_now(), at_cluster(5)); });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// A directory update that fails leaves no tables to show: back to the drive
// prompt.
TEST(CommandLoop, FailedDirectoryUpdateReturnsToTheDrivePrompt) {
    Scenario s;
    MemoryDrive& drive = s.map_memory_drive(0, floppy_360());
    // Reads start failing only after the drive has opened, so the failure hits the update rather
    // than the opening.
    s.key('A').checkpoint([&drive](Scenario&) { drive.fail_reads(512, 512, 0x10); });
    s.extended(0x16).key(' ').checkpoint(
        [](Scenario& s) { EXPECT_EQ(trimmed(s.row(1)), "Drive name or RETURN to end:"); });
    // Return alone is enough, as the failure has already led back to the drive prompt.
    s.key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
