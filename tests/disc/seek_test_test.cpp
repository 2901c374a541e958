// The seek test: the order of the tracks read, the progress line, a failed
// read on the way, and the position afterwards.
#include "disc/seek_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/drive.h"
#include "pc/pc.h"
#include "state/disc_state.h"
#include "support/scenario.h"

namespace {

constexpr uint16_t sectors_per_track = 9;

// A one-sided disc of 9 sectors a track that notes the track of every read.
class TrackRecorder : public pc::Drive {
  public:
    TrackRecorder(uint16_t tracks, uint16_t failing_track)
        : size_(uint64_t{tracks} * sectors_per_track * 512), failing_track_(failing_track) {}
    uint64_t size() const override { return size_; }
    bool read_only() const override { return true; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        std::fill_n(static_cast<uint8_t*>(buffer), length, uint8_t{0});
        if (length != 512) return pc::status_ok;  // DOS looking at the boot sector's fields
        const uint16_t logical = static_cast<uint16_t>(offset / 512);
        tracks.push_back(static_cast<uint16_t>(logical / sectors_per_track));
        sectors.push_back(static_cast<uint16_t>(logical % sectors_per_track + 1));
        return tracks.back() == failing_track_ ? pc::status_sector_not_found : pc::status_ok;
    }
    uint8_t write(uint64_t, const void*, size_t) override { return pc::status_write_protected; }

    std::vector<uint16_t> tracks, sectors;

  private:
    uint64_t size_;
    uint16_t failing_track_;
};

void set_one_sided_disc(uint16_t max_track) {
    disc.position.drive = 0;
    disc.status.dos_format = 1;
    disc.geometry.bytes_per_sector = 512;
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = sectors_per_track;
    disc.geometry.max_side = 0;
    disc.geometry.max_track = max_track;
    disc.geometry.logical_sectors = static_cast<uint16_t>((max_track + 1) * sectors_per_track);
    disc.position.side = 0;
    disc.position.track = max_track / 2;
    disc.position.sector = 4;
}

struct OrderCase {
    uint16_t max_track;
    std::vector<uint16_t> first, last;  // the first and last tracks read
    std::set<uint16_t> never;           // tracks not visited
    const char* last_progress;          // row 2 at the end
};

const OrderCase order_cases[] = {
    {39, {0, 38, 1, 37}, {18, 20}, {19, 39}, "Seeking to track 0014 (   20)"},
    {79, {0, 78, 1, 77}, {38, 40}, {39, 79}, "Seeking to track 0028 (   40)"},
    {1, {}, {}, {0, 1}, ""},
    {0, {}, {}, {0}, ""},
};

TEST(SeekTest, TrackOrder) {
    for (const auto& c : order_cases) {
        SCOPED_TRACE(c.max_track);
        test::Scenario s;
        const std::string progress = c.last_progress;
        s.checkpoint([progress](test::Scenario& t) {
             EXPECT_EQ(t.text(0, 0, 43), "Seek test in progress. Press a key to abort");
             EXPECT_EQ(t.text(2, 0, static_cast<int>(progress.size())), progress);
             EXPECT_EQ(t.text(2, static_cast<int>(progress.size()), 1), " ");
             EXPECT_EQ(t.text(22, 0, 39), "Seek test complete - please press a key");
         }).key(' ');
        TrackRecorder* recorder = nullptr;
        uint16_t after[3] = {};
        ASSERT_EQ(s.run_code([&] {
            auto drive = std::make_unique<TrackRecorder>(c.max_track + 1, 0xFFFF);
            recorder = drive.get();
            pc::map_drive(0, std::move(drive));
            set_one_sided_disc(c.max_track);
            run_seek_test();
            after[0] = disc.position.side;
            after[1] = disc.position.track;
            after[2] = disc.position.sector;
        }),
                  0);
        const std::vector<uint16_t>& tracks = recorder->tracks;
        const size_t pairs = c.max_track / 2;
        ASSERT_EQ(tracks.size(), 2 * pairs);
        if (pairs > 0) {
            EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), tracks.begin()));
            EXPECT_TRUE(std::equal(c.last.begin(), c.last.end(), tracks.end() - 2));
        }
        EXPECT_EQ(std::set<uint16_t>(tracks.begin(), tracks.end()).size(), tracks.size());
        for (uint16_t never : c.never)
            EXPECT_EQ(std::count(tracks.begin(), tracks.end(), never), 0);
        for (uint16_t sector : recorder->sectors) EXPECT_EQ(sector, 4);  // the user's sector
        EXPECT_EQ(after[0], 0);
        EXPECT_EQ(after[1], c.max_track / 2);
        EXPECT_EQ(after[2], 4);
        EXPECT_EQ(s.row(22), std::string(80, ' '));
    }
}

// A failed read is reported and the test goes on; the progress line then
// continues on row 21, where the report leaves the cursor.
TEST(SeekTest, FailedReadIsReportedAndTheTestGoesOn) {
    test::Scenario s;
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.text(2, 0, 30), "Seeking to track 004E (   78) ");
         EXPECT_EQ(t.text(21, 0, 34), "Disc read error - Sector not found");
         EXPECT_EQ(t.text(22, 0, 18), "please press a key");
     })
        .key(' ')
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.text(21, 0, 30), "Seeking to track 0028 (   40) ");
            EXPECT_EQ(t.text(22, 0, 39), "Seek test complete - please press a key");
        })
        .key(' ');
    TrackRecorder* recorder = nullptr;
    ASSERT_EQ(s.run_code([&] {
        auto drive = std::make_unique<TrackRecorder>(80, 78);
        recorder = drive.get();
        pc::map_drive(0, std::move(drive));
        set_one_sided_disc(79);
        run_seek_test();
    }),
              0);
    EXPECT_EQ(recorder->tracks.size(), 78u);
    EXPECT_EQ(s.bell_count(), 1);
}

// The key comes while the first pair is under way (after the report of its
// second track, which takes the key before it): that pair is finished and
// no other is started.
TEST(SeekTest, KeyStopsAfterAWholePair) {
    test::Scenario s;
    s.key(' ').key_during_work('x').key(' ');
    TrackRecorder* recorder = nullptr;
    uint16_t track_after = 0;
    ASSERT_EQ(s.run_code([&] {
        auto drive = std::make_unique<TrackRecorder>(80, 78);
        recorder = drive.get();
        pc::map_drive(0, std::move(drive));
        set_one_sided_disc(79);
        run_seek_test();
        track_after = disc.position.track;
    }),
              0);
    EXPECT_EQ(recorder->tracks, (std::vector<uint16_t>{0, 78}));
    EXPECT_EQ(track_after, 39);
}

}  // namespace
