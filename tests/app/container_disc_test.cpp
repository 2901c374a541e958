// Containers through the whole program: a container with no boot sector gets
// the hand-described dialog with its first track's geometry ready as the
// answers (128-byte sectors included), and a DOS floppy kept as EDSK is
// recognised and followed to a file with Ctrl-F as the flat image is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../media/host_files.h"
#include "pc/pc.h"
#include "state/disc_state.h"
#include "support/container_files.h"
#include "support/host_command.h"
#include "support/scenario.h"

namespace {

using test::SectorLayout;
using test::TrackLayout;

// `heads` x `tracks` tracks of `ids`, every sector filled with E5h.
std::vector<TrackLayout> layout(int heads, int tracks, std::vector<uint8_t> ids, uint8_t code,
                                bool fm) {
    // Tracks come out in cylinder order with the heads alternating inside each cylinder, so 2
    // heads and 3 tracks give six entries: track 0 head 0, track 0 head 1, track 1 head 0 and so
    // on. `code` is the sector size code, 128 shifted left by it: 0 is 128 bytes and 2 is 512.
    std::vector<TrackLayout> out;
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < heads; ++h) {
            TrackLayout track{static_cast<uint8_t>(t), static_cast<uint8_t>(h), fm, {}};
            for (uint8_t id : ids) track.sectors.push_back({id, code, 0xE5});
            out.push_back(track);
        }
    return out;
}

// Takes every suggested answer with Return, then checks the geometry those answers produced, so
// both the text shown and the values stored are covered.
TEST(ContainerDisc, DialogSuggestsTheFirstTrack) {
    struct Case {
        const char* name;
        std::vector<TrackLayout> tracks;
        const char* rows[3];
        // The maxima are the last numbers counted from 0, so 3 tracks give `max_track` 2.
        // `sectors_per_track` is compared with the last sector ID, not the count: nine sectors
        // from C1h end at C9h, while the dialog shows 9.
        uint16_t max_side, bytes_per_sector, max_track, first_sector, sectors_per_track;
    };
    std::vector<uint8_t> interleaved;
    // The highest ID, C9h, is not the last on the track, so a suggestion built from the final
    // sector's ID, C5h, would fail here.
    for (uint8_t id : {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5})
        interleaved.push_back(id);
    std::vector<uint8_t> eight_inch;
    for (uint8_t id = 1; id <= 26; ++id) eight_inch.push_back(id);
    const Case cases[] = {
        {"double-sided, IDs from C1h",
         layout(2, 3, interleaved, 2, false),
         {"Number of tracks: 3", "First sector: 193", "Physical sectors per track: 9"},
         1,
         512,
         2,
         0xC1,
         0xC9},
        {"26 x 128, FM",
         layout(1, 2, eight_inch, 0, true),
         {"Number of tracks: 2", "First sector: 1", "Physical sectors per track: 26"},
         0,
         128,
         1,
         1,
         26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string path = dir.file("nondos.imd");
        test::write_bytes(path, test::imd_file(c.tracks));
        test::Scenario s;
        s.map_image_file(0, path);
        s.keys("A").key('y');
        s.key(0x0D).key(0x0D);  // the suggested side and size
        for (int r = 0; r < 3; ++r) {
            // Each number stands ready on its line; Return takes it.
            s.checkpoint([&c, r](test::Scenario& t) {
                 // A find result of 0 means the line starts with the expected text at column 0.
                 EXPECT_EQ(t.text(r + 1, 0, 40).find(c.rows[r]), 0u) << r << "\n" << t.screen();
             }).key(0x0D);
        }
        s.checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(disc.status.raw_format, 1);
            EXPECT_EQ(disc.geometry.max_side, c.max_side);
            EXPECT_EQ(disc.geometry.bytes_per_sector, c.bytes_per_sector);
            EXPECT_EQ(disc.geometry.max_track, c.max_track);
            EXPECT_EQ(disc.geometry.first_sector, c.first_sector);
            EXPECT_EQ(disc.geometry.sectors_per_track, c.sectors_per_track);
            // The fill byte from `layout` on the first data row shows that a sector was really
            // read with the accepted geometry.
            EXPECT_EQ(t.text(3, 0, 14), "0000  E5 E5 E5");
        });
        // The queued keys and checkpoints take effect here, so this call has to come before `dir`
        // and `s` go out of scope.
        EXPECT_EQ(s.run({}), test::Scenario::script_ran_out) << s.screen();
    }
}

TEST(ContainerDisc, DosFloppyAsEdskFindsAFileAsTheFlatImage) {
    test::TempDir dir;
    std::string flat = dir.file("floppy.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    std::string text = dir.file("owner.txt");
    test::write_bytes(text, std::vector<uint8_t>(3000, 'o'));
    // The file is copied in before the conversion below, so the flat image and the EDSK hold the
    // same contents.
    test::CommandRun copied =
        test::run_command("MTOOLS_SKIP_CHECK=1 mcopy -i '" + flat + "' '" + text + "' ::OWNER.TXT");
    ASSERT_EQ(copied.status, 0) << copied.output;
    std::string edsk = dir.file("floppy.dsk");
    ASSERT_EQ(test::libdsk_convert(flat, "raw", edsk, "edsk"), "");

    std::vector<std::string> status_lines;
    // The order fixes the indexes used below: 0 is the flat image and 1 the EDSK.
    for (const std::string& path : {flat, edsk}) {
        test::Scenario s;
        s.map_image_file(0, path);
        // 06h is Ctrl-F, and the line after it answers with the file name.
        s.keys("A").key(0x06).line("owner.txt").checkpoint([&](test::Scenario& t) {
            status_lines.push_back(t.row(1) + "\n" + t.row(2) + "\n" + t.row(3));
        });
        EXPECT_EQ(s.run({}), test::Scenario::script_ran_out);
    }
    // A checkpoint that was not reached would leave fewer entries, and the indexing below would
    // run past the end.
    ASSERT_EQ(status_lines.size(), 2u);
    // Equality alone would also hold if neither run found the file, so the name is checked first,
    // padded to eight characters before the dot.
    EXPECT_NE(status_lines[1].find("Filename: OWNER   .TXT"), std::string::npos) << status_lines[1];
    EXPECT_EQ(status_lines[1], status_lines[0]);
}

// A drive whose format can only be read is named after its letter.
TEST(ContainerDisc, ReadOnlyFormatIsNamedAtTheDrivePrompt) {
    // Overrides just the format name and inherits the rest from the memory drive, so the name
    // alone has to bring up the message.
    class ReadOnlyContainer : public test::MemoryDrive {
      public:
        using MemoryDrive::MemoryDrive;
        const char* read_only_format() const override { return "Old format"; }
    };
    test::Scenario s;
    // 368640 bytes are 720 sectors of 512, all zero.
    pc::map_drive(0, std::make_unique<ReadOnlyContainer>(std::vector<uint8_t>(368640), true));
    s.keys("A").checkpoint([](test::Scenario& t) {
        // The match runs across the line break, so the message has to stand directly below the
        // prompt.
        EXPECT_NE(t.screen().find("Drive name or RETURN to end: A\nOld format: this format can "
                                  "only be read, so the disc is read-only\n"),
                  std::string::npos)
            << t.screen();
    });
    EXPECT_EQ(s.run({}), test::Scenario::script_ran_out);
}

}  // namespace
