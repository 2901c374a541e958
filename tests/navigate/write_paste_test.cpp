// The write confirmation and pasting the SectorBuffer onto another sector,
// with the bytes checked in the drive image.
#include "navigate/write_paste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "disc/sector_access.h"
#include "geometry.h"
#include "platform/keyboard.h"
#include "state/disc_state.h"
#include "support/disc_builder.h"
#include "support/scenario.h"
#include "view/modified_mark.h"

namespace {

using test::Geometry;

// Checks that a sector is written only after a typed Y, and that a paste changes its target sector
// and nothing else. The confirmation is tried alone first; then table rows run the whole paste,
// from the position questions through the confirmation to the write, on an image built for the
// row's geometry. Keys and checkpoints are queued before run_code, which loads a sector, edits the
// shared sector_buffer and calls the paste. The last test drives the full program on a read-only
// drive.
struct ConfirmCase {
    const char* name;
    bool mouse_first;  // a mouse press before the key: no answer, the wait goes on
    uint8_t key;
    int16_t result;
    const char* pasted_first = "";  // a paste before the key: no answer either
};

TEST(WritePaste, ConfirmationKeys) {
    const ConfirmCase cases[] = {
        {"y", false, 'y', 1},
        {"Y", false, 'Y', 1},
        {"N", false, 'N', 0},
        {"Esc", false, 0x1B, 0},
        {"Return", false, 0x0D, 0},
        {"clicks then Y", true, 'Y', 1},
        {"pasted Y, then N", false, 'N', 0, "Y"},
        {"pasted y, then Y", false, 'Y', 1, "yy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        // Clicks and pasted text come ahead of the checkpoint, which has to find the question
        // still waiting. Pasted Y followed by N must give 0: had the paste counted, the result
        // would be 1.
        if (c.mouse_first) s.click(0, 10, 10).click(1, 10, 10);
        s.paste(c.pasted_first);
        s.checkpoint([](test::Scenario& t) {
             EXPECT_EQ(t.row(21).substr(0, 46), "Press Y to write sector 09 track 0002 side 1: ");
         }).key(c.key);
        int16_t result = -1;
        ASSERT_EQ(s.run_code([&] {
            mouse_detect();
            test::set_geometry(test::disc_360k);
            disc.position.side = 1;
            disc.position.track = 2;
            disc.position.sector = 9;
            result = confirm_write();
        }),
                  0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(s.row(21), std::string(80, ' '));
    }
}

// Length and heads follow the geometry, so a sector's logical number times 512 is its offset in
// the drive's bytes.
std::vector<uint8_t> image_for(const Geometry& g) {
    test::DiscLayout layout;
    layout.sectors_per_track = g.sectors_per_track;
    layout.heads = static_cast<uint16_t>(g.max_side + 1);
    layout.total_sectors = g.logical_sectors;
    layout.sectors_per_cluster = 2;
    layout.sectors_per_fat = 2;
    layout.root_entries = 112;
    layout.media = 0xFD;
    return test::DiscBuilder(layout).build();
}

struct PasteCase {
    const char* name;
    Geometry geometry;
    bool read_only;
    std::vector<std::string> answers;  // side (two-sided only), track, sector
    const char* confirmation;
    uint8_t key;
    int16_t result;
    // Counted from 0 over the volume: side 1, track 2, sector 9 with 9 sectors a track is (2 * 2 +
    // 1) * 9 + 8 = 53; with one side, track 2, sector 9 is 2 * 9 + 8 = 26.
    long target;  // logical sector written, or -1 for none
    uint32_t start_track = 1;
    uint16_t start_sector = 3;
};

// 705 sectors: the last track, 39, holds sectors 1-3 of side 0 alone.
constexpr Geometry short_last_track{512, 1, 9, 1, 39, 705, 1, 350};

// Editing side 0, track 1, sector 3 (logical 20 on two sides, 11 on one),
// unless a case starts elsewhere.
const PasteCase paste_cases[] = {
    {"two sides",
     test::disc_360k,
     false,
     {"1", "2", "9"},
     "Press Y to write sector 09 track 0002 side 1:",
     'Y',
     0,
     53},
    {"one side, no side question",
     test::disc_180k,
     false,
     {"2", "9"},
     "Press Y to write sector 09 track 0002 side 0:",
     'y',
     0,
     26},
    {"refused",
     test::disc_360k,
     false,
     {"1", "2", "9"},
     "Press Y to write sector 09 track 0002 side 1:",
     'N',
     0,
     -1},
    {"empty answers write in place",
     test::disc_360k,
     false,
     {"", "", ""},
     "Press Y to write sector 03 track 0001 side 0:",
     'Y',
     0,
     20},
    {"read-only drive",
     test::disc_360k,
     true,
     {"0", "3", "1"},
     "Press Y to write sector 01 track 0003 side 0:",
     'Y',
     -1,
     -1},
    {"from a short last track, a side it lacks",
     short_last_track,
     false,
     {"1", "5", "4"},
     "Press Y to write sector 04 track 0005 side 1:",
     'Y',
     0,
     102,
     39,
     2},
    {"answers that name no sector of the volume",
     short_last_track,
     false,
     {"1", "", ""},
     "No such sector! - please press a key",
     ' ',
     0,
     -1,
     39,
     2},
};

// The answers are judged together, not one at a time against the track on show. From track 39 of
// the short volume, side 1 is accepted when track 5, sector 4 follow: (5 * 2 + 1) * 9 + 3 = 102.
// With track and sector left empty it would be 39 * 18 + 9 + 1 = 712, past the 705 sectors, so a
// message takes the place of the confirmation.
TEST(WritePaste, PasteWritesOnlyTheTarget) {
    for (const auto& c : paste_cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        const std::vector<uint8_t> original = image_for(c.geometry);
        test::MemoryDrive& drive = s.map_memory_drive(0, original, c.read_only);
        // A one-sided disc skips the side question, so its answers start with the track.
        const bool two_sided = c.geometry.max_side != 0;
        const std::string first_prompt = two_sided ? "New side" : "New track";
        s.checkpoint([first_prompt](test::Scenario& t) {
            EXPECT_EQ(t.text(21, 0, static_cast<int>(first_prompt.size())), first_prompt);
        });
        for (const auto& answer : c.answers) s.line(answer);
        const std::string confirmation = c.confirmation;
        s.checkpoint([confirmation](test::Scenario& t) {
             EXPECT_EQ(t.row(21).substr(0, confirmation.size()), confirmation);
         }).key(c.key);

        uint8_t edited[512];
        // 7 is odd, so 256 consecutive bytes take 256 different values and a shifted copy shows up
        // in the comparison.
        for (int i = 0; i < 512; ++i) edited[i] = static_cast<uint8_t>(i * 7 + 1);
        int16_t result = 1;
        uint16_t status = 0;
        ASSERT_EQ(s.run_code([&] {
            test::set_geometry(c.geometry);
            disc.position.track = c.start_track;
            disc.position.sector = c.start_sector;
            // The sector on show as the editor read it, then edited.
            read_current_sector();
            // Called before the edit, so that what is remembered is the sector as read and not the
            // edited bytes.
            remember_sector_as_read();
            std::memcpy(sector_buffer, edited, sizeof edited);
            result = paste_sector();
            status = disc.status.last_disc_error;
        }),
                  0);
        EXPECT_EQ(result, c.result);
        // -1 stands for a write that was tried and failed; a refusal and a position outside the
        // volume both return 0. The high byte 03h is the write-protect status.
        if (c.result == -1) {
            EXPECT_EQ(status >> 8, 0x03);
        }
        // Wherever the paste went, the editor stays on the sector it came from, with the edits
        // still in the buffer.
        EXPECT_EQ(disc.position.side, 0);
        EXPECT_EQ(disc.position.track, c.start_track);
        EXPECT_EQ(disc.position.sector, c.start_sector);
        EXPECT_EQ(std::memcmp(sector_buffer, edited, sizeof edited), 0);

        std::vector<uint8_t> expected = original;
        // Whole images are compared, so a write to a wrong sector fails too; with target -1 the
        // image must be as it was.
        if (c.target >= 0) std::copy(edited, edited + 512, expected.begin() + c.target * 512);
        EXPECT_TRUE(drive.bytes() == expected);
    }
}

// Through the whole program: empty answers to the four position prompts and
// a failed write keep the edited byte in the SectorBuffer and on the screen.
TEST(WritePaste, EditsSurviveEmptyAnswersAndAFailedWrite) {
    test::Scenario s;
    const std::vector<uint8_t> original = test::DiscBuilder::floppy_360().build();
    test::MemoryDrive& drive = s.map_memory_drive(0, original, true);
    const auto edit_kept = [](test::Scenario& t) {
        EXPECT_EQ(t.text(3, 0, 9), "0000  AB ");
        EXPECT_EQ(t.text(1, 0, 41), "Drive: A  Side: 0  Track: 000  Sector: 01");
    };
    s.keys("A").keys("AB");
    for (uint8_t alt_key : {0x1F, 0x14, 0x26, 0x2E}) s.extended(alt_key).key(0x0D);
    s.checkpoint(edit_kept)
        .extended(0x11)  // Alt-W
        .key('Y')
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.row(21).substr(0, 35), "Disc write error - Undefined error ");
            EXPECT_EQ(t.row(22).substr(0, 19), "please press a key ");
        })
        .key(' ')
        .checkpoint(edit_kept)
        .key(0x1B)
        .key(0x0D);
    // Esc and Return leave the program, so run ends by the program's own exit and not because the
    // script ran out.
    EXPECT_NE(s.run({}), test::Scenario::script_ran_out);
    EXPECT_TRUE(drive.bytes() == original);
}

}  // namespace
