// Jumps to a typed track, sector, side, logical sector or cluster: bounds,
// messages and which coordinates change.
#include "navigate/position_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry.h"
#include "state/disc_state.h"
#include "support/scenario.h"

namespace {

using test::disc_180k;
using test::disc_360k;
using test::disc_described;
using test::Geometry;

// Plays typed answers to the position questions and checks where each jump lands. A row names a
// geometry, a question function and the lines typed at it; the shared test queues them in a
// Scenario and compares the outcome with the row. The questions work on the global disc state, so
// geometry and position are set inside run_code just before the call. Two further tests cover the
// step from a cluster number to side, track and sector, and a disc where the cluster question
// gives up at once.
struct AskCase {
    const char* name;
    Geometry geometry;
    int16_t (*ask)();
    const char* prompt;
    std::vector<std::string> answers;
    const char* message;  // on row 22 under the second prompt, or nullptr
    int16_t result;
    uint16_t side, track, sector;  // afterwards
};

// Every case starts on the last side, track 5, the third sector of the track.
constexpr uint16_t start_track = 5;

// Numbers are hexadecimal unless # comes first, so with 40 tracks 27 (39) is the last one accepted
// and 28 (40) is refused. Logical 2CFh is 719 = 39 * 18 + 17: track 39 and the 18th sector of its
// two sides, which is side 1, sector 9. An empty answer gives up with result 0 and the starting
// position unchanged.
const AskCase ask_cases[] = {
    {"track 27 of 40", disc_180k, ask_new_track, "New track", {"27"}, nullptr, 1, 0, 0x27, 3},
    {"track #39 of 40", disc_180k, ask_new_track, "New track", {"#39"}, nullptr, 1, 0, 39, 3},
    {"track 28 of 40",
     disc_180k,
     ask_new_track,
     "New track",
     {"28", ""},
     "No such track!",
     0,
     0,
     start_track,
     3},
    {"track G",
     disc_180k,
     ask_new_track,
     "New track",
     {"G", ""},
     "Bad number - please try again",
     0,
     0,
     start_track,
     3},
    {"track #",
     disc_360k,
     ask_new_track,
     "New track",
     {"#", "#7"},
     "Bad number - please try again",
     1,
     1,
     7,
     3},
    {"sector 0 then A then 9",
     disc_360k,
     ask_new_sector,
     "New sector",
     {"0", "A", "9"},
     "No such sector!",
     1,
     1,
     start_track,
     9},
    {"sector 0 of a track from 0",
     disc_described,
     ask_new_sector,
     "New sector",
     {"0"},
     nullptr,
     1,
     0,
     start_track,
     0},
    {"side 1 of one",
     disc_180k,
     ask_new_side,
     "New side",
     {"1", "0"},
     "No such side!",
     1,
     0,
     start_track,
     3},
    {"side 0 of two", disc_360k, ask_new_side, "New side", {"0"}, nullptr, 1, 0, start_track, 3},
    {"logical 2CF of 720",
     disc_360k,
     ask_new_logical_sector,
     "New logical sector",
     {"2CF"},
     nullptr,
     1,
     1,
     0x27,
     9},
    {"logical 2D0 of 720",
     disc_360k,
     ask_new_logical_sector,
     "New logical sector",
     {"2D0", ""},
     "No such sector!",
     0,
     1,
     start_track,
     3},
    {"logical #0",
     disc_360k,
     ask_new_logical_sector,
     "New logical sector",
     {"#0"},
     nullptr,
     1,
     0,
     0,
     1},
    // A hand-described disc counts its own geometry, not a stale logical_sectors.
    {"described 27F of 640",
     disc_described,
     ask_new_logical_sector,
     "New logical sector",
     {"27F"},
     nullptr,
     1,
     0,
     39,
     15},
    {"described 280 of 640",
     disc_described,
     ask_new_logical_sector,
     "New logical sector",
     {"280", ""},
     "No such sector!",
     0,
     0,
     start_track,
     2},
    {"cluster 1, then the limit",
     disc_360k,
     ask_new_cluster,
     "New cluster",
     {"1", "#356", ""},
     "No such cluster!",
     0,
     1,
     start_track,
     3},
};

TEST(PositionCommands, BoundsMessagesAndResults) {
    for (const auto& c : ask_cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        const std::string prompt = std::string(c.prompt) + " (precede by # for decimal): ";
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // The message shows while the question is asked again, so the check goes in front of
            // the second answer. Rows with one answer have no refusal to look for.
            if (i == 1 && c.message != nullptr) {
                const std::string message = c.message;
                // Captured by value: the checkpoint runs later, inside run_code, when the message
                // string of this block no longer exists.
                s.checkpoint([prompt, message](test::Scenario& t) {
                    EXPECT_EQ(t.text(21, 0, static_cast<int>(prompt.size())), prompt);
                    EXPECT_EQ(t.text(22, 0, static_cast<int>(message.size()) + 1), message + " ");
                });
            }
            s.line(c.answers[i]);
        }
        int16_t result = -1;
        uint16_t drive = 0;
        ASSERT_EQ(s.run_code([&] {
            test::set_geometry(c.geometry);
            disc.position.drive = 1;
            disc.position.side = c.geometry.max_side;
            disc.position.track = start_track;
            // The third sector depends on the numbering: 3 when a track starts at sector 1, but 2
            // on the described disc, whose tracks start at 0.
            disc.position.sector = static_cast<uint16_t>(c.geometry.first_sector + 2);
            result = c.ask();
            drive = disc.position.drive;
        }),
                  0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(disc.position.side, c.side);
        EXPECT_EQ(disc.position.track, c.track);
        EXPECT_EQ(disc.position.sector, c.sector);
        EXPECT_EQ(drive, 1);
        // Both rows are blank again whether the question ended with a jump or was given up.
        EXPECT_EQ(s.row(21), std::string(80, ' '));
        EXPECT_EQ(s.row(22), std::string(80, ' '));
    }
}

// Cluster numbers start at 2, so 2 maps to first_data_sector itself, logical 12. With 9 sectors a
// track and two sides, 12 = 0 * 18 + 9 + 3: track 0, side 1 and the fourth sector, number 4.
TEST(PositionCommands, ClusterTwoIsTheFirstDataSector) {
    test::Scenario s;
    s.line("2");
    int16_t result = -1;
    s.run_code([&] {
        test::set_geometry(disc_360k);
        disc.fat.sectors_per_cluster = 2;
        disc.fat.first_data_sector = 12;
        result = ask_new_cluster();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(disc.position.side, 1);
    EXPECT_EQ(disc.position.track, 0);
    EXPECT_EQ(disc.position.sector, 4);
}

// No FAT on a hand-described disc: the question is not even asked.
TEST(PositionCommands, NoClusterOnDescribedDisc) {
    // No answer is queued; the call has to return 0 by itself and leave row 21 without a prompt.
    test::Scenario s;
    int16_t result = -1;
    EXPECT_EQ(s.run_code([&] {
        test::set_geometry(disc_described);
        result = ask_new_cluster();
    }),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.row(21), std::string(80, ' '));
}

}  // namespace
