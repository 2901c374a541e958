// The real binary in tmux on an IMD of a non-DOS format: the dialog with the
// container's first track ready as the answers, PgDn through an interleaved
// track by sector ID, and a byte written with Alt-W into the container; the
// editor killed at random moments of such writes, the container whole each
// time; and hostile containers named on the command line, refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/drive_mapping.h"
#include "media/host_files.h"
#include "support/container_files.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two tracks of ten 256-byte sectors in interleaved order; each sector is
// filled with its ID plus 10h for track 1.
std::vector<test::TrackLayout> interleaved_disc() {
    std::vector<test::TrackLayout> tracks;
    for (uint8_t t = 0; t < 2; ++t) {
        test::TrackLayout track{t, 0, false, {}};
        for (uint8_t id : {1, 6, 2, 7, 3, 8, 4, 9, 5, 10})
            track.sectors.push_back({id, 1, static_cast<uint8_t>(id + 0x10 * t)});
        tracks.push_back(track);
    }
    return tracks;
}

std::string hex(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

TEST(ContainerEndToEnd, NonDosImdDescribedSteppedAndWritten) {
    test::TempDir dir;
    const std::string image = dir.file("nondos.imd");
    test::write_bytes(image, test::imd_file(interleaved_disc()));
    const test::ReadBack before = test::libdsk_read_all(image);
    ASSERT_EQ(before.bytes.size(), 2u * 10 * 256);

    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("(Y/N)"));
    tmux.send_text("y");
    ASSERT_TRUE(tmux.wait_for_text("Please select number of sides:"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Please select physical sector size in bytes:"));
    tmux.send_key("Enter");
    // Each number stands in its line; Return takes it.
    for (const char* ready :
         {"Number of tracks: 2", "First sector: 1", "Physical sectors per track: 10"}) {
        ASSERT_TRUE(tmux.wait_for_text(ready)) << tmux.screen();
        tmux.send_key("Enter");
    }

    for (unsigned id = 1; id <= 10; ++id) {
        if (id > 1) tmux.send_key("NPage");
        ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 000  Sector: " + hex(id)))
            << tmux.screen();
        EXPECT_EQ(tmux.row(3).substr(0, 11), "0000  " + hex(id) + " " + hex(id)) << id;
    }
    tmux.send_text("C3");
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector 0A track 0000 side 0:"));
    tmux.send_text("Y");
    ASSERT_TRUE(tmux.wait_until(
        [](const std::string& s) { return s.find("Press Y to write") == std::string::npos; }));
    tmux.send_key("NPage");  // across the track's end: ID 1 of track 1
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 001  Sector: 01"));
    EXPECT_EQ(tmux.row(3).substr(0, 11), "0000  11 11");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());

    Bytes expected = before.bytes;
    expected[9 * 256] = 0xC3;  // sector ID 10 of track 0, in ID order
    EXPECT_TRUE(test::libdsk_read_all(image).bytes == expected);
}

// Files that crash libdsk: the drive is refused before the terminal is
// taken, with why, and the editor ends as for any refused drive.
TEST(ContainerEndToEnd, HostileContainersAreRefusedNotCrashedOn) {
    test::TempDir dir;
    for (const test::HostileFile& f : test::hostile_containers()) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        test::write_bytes(path, f.bytes);
        const std::string mapping = f.driver + ":" + path;
        const test::CommandRun run = test::run_command("env -i MORVANE_A='" + mapping + "' '" +
                                                       MORVANE_BINARY "' </dev/null");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("drive A (MORVANE_A=" + mapping + "): " + path +
                                  " cannot be read as a " + f.driver + " container"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(f.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "the terminal was touched";
    }
}

// Logical sector 2000 as the editor reads it, or nothing when the container
// does not open.
Bytes sector_2000(const std::string& path) {
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping("ro:" + path), error);
    Bytes sector(512);
    if (drive == nullptr || drive->read(2000 * 512, sector.data(), sector.size()) != 0) return {};
    return sector;
}

// SIGKILL 0-150 ms after the Y that confirms a write: the container opens
// afterwards, in the editor and in dsktrans, and holds the old byte or the
// new one.
TEST(ContainerEndToEnd, KilledDuringAWriteLeavesAWholeContainer) {
    constexpr int kills = 4;
    test::TempDir dir;
    std::mt19937 random(25);
    for (const char* type : {"imd", "edsk", "tele"}) {
        SCOPED_TRACE(type);
        const std::string path = dir.file(std::string("floppy.") + type);
        ASSERT_EQ(test::libdsk_convert(MORVANE_DEMO_DIR "/floppy144.img", "raw", path, type), "");
        const Bytes original = sector_2000(path);
        ASSERT_EQ(original.size(), 512u);
        Bytes written = original;
        for (int kill = 0; kill < kills; ++kill) {
            SCOPED_TRACE(kill);
            test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", path}});
            ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
            tmux.send_text("a");
            ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0  Track: 000  Sector: 01"));
            tmux.send_key("M-l");
            ASSERT_TRUE(tmux.wait_for_text("New logical sector"));
            tmux.send_text("#2000");
            tmux.send_key("Enter");
            ASSERT_TRUE(tmux.wait_for_text("Logical sector: 07D0"));
            const uint8_t value = static_cast<uint8_t>(0xA0 + kill);
            tmux.send_text(hex(value));
            tmux.send_key("M-w");
            ASSERT_TRUE(tmux.wait_for_text("Press Y to write"));
            tmux.send_text("Y");
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
            ASSERT_EQ(::kill(tmux.pane_pid(), SIGKILL), 0);
            ASSERT_TRUE(tmux.wait_for_end());

            const Bytes now = sector_2000(path);
            Bytes next = written;
            next[0] = value;
            EXPECT_TRUE(now == written || now == next) << now.size() << " bytes";
            if (now == next) written = next;
            const test::CommandRun run =
                test::run_command("dsktrans -itype " + std::string(type) + " '" + path +
                                  "' -otype raw '" + dir.file("back.raw") + "'");
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
}

}  // namespace
