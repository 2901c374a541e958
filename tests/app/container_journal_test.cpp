// Writes to a floppy container journaled on both of its routes: a DOS floppy
// kept as EDSK (by logical sector) and a non-DOS EDSK described by hand (by
// sector ID). A journal that cannot be written stops the write; once it can,
// the write lands, and morvane-undo puts the container back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../media/host_files.h"
#include "pc/pc.h"
#include "support/container_files.h"
#include "support/host_command.h"
#include "support/scenario.h"

namespace {

using test::TrackLayout;

constexpr char stopped[] = "Journal cannot be written - sector not written";

std::string dos_floppy_as_edsk(const test::TempDir& dir) {
    std::string flat = dir.file("floppy.img");
    test::write_bytes(flat, test::mkfs_image(dir, 720));
    std::string edsk = dir.file("dos.dsk");
    EXPECT_EQ(test::libdsk_convert(flat, "raw", edsk, "edsk"), "");
    return edsk;
}

// Two tracks of nine interleaved 512-byte sectors with IDs from C1h.
std::string non_dos_edsk(const test::TempDir& dir) {
    std::vector<TrackLayout> tracks;
    for (uint8_t t = 0; t < 2; ++t) {
        TrackLayout track{t, 0, false, {}};
        for (uint8_t id : {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5})
            track.sectors.push_back({id, 2, static_cast<uint8_t>(id + t)});
        tracks.push_back(track);
    }
    std::string path = dir.file("nondos.dsk");
    test::write_bytes(path, test::edsk_file(tracks));
    return path;
}

TEST(ContainerJournal, BothRoutesJournaledAndUndone) {
    struct Case {
        const char* route;
        std::string (*make)(const test::TempDir&);
        bool described;     // the disc is described by hand: the BIOS route by sector ID
        const char* where;  // as morvane-undo lists the write
    };
    const Case cases[] = {
        {"logical sector", dos_floppy_as_edsk, false, "logical sector 0001"},
        {"sector ID", non_dos_edsk, true, "side 0 track 0000 sector ID C1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        test::TempDir dir;
        const std::string path = c.make(dir);
        const std::string journals = dir.file("journals");
        test::write_bytes(dir.file("blocker"), {});
        ::setenv("MORVANE_JOURNAL", dir.file("blocker/journals").c_str(), 1);
        const test::ReadBack before = test::libdsk_read_all(path);
        ASSERT_FALSE(before.bytes.empty());

        test::Scenario s;
        s.map_image_file(0, path);
        s.keys("A");
        if (c.described)
            s.key('y').key(0x0D).key(0x0D).key(0x0D).key(0x0D).key(0x0D);  // as suggested
        else
            s.extended(0x51);  // PgDn to logical sector 1
        s.keys("AB").extended(0x11).key('Y');
        s.checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(t.row(21).rfind(stopped, 0), 0u) << t.screen();
            ::setenv("MORVANE_JOURNAL", journals.c_str(), 1);
        });
        s.key(0x0D).extended(0x11).key('Y');
        s.checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(t.screen().find(stopped), std::string::npos) << t.screen();
        });
        EXPECT_EQ(s.run({}), test::Scenario::script_ran_out) << s.screen();
        pc::map_drive(0, nullptr);
        ::unsetenv("MORVANE_JOURNAL");

        const test::ReadBack written = test::libdsk_read_all(path);
        EXPECT_NE(written.bytes, before.bytes) << "the second write landed";
        const std::string undo =
            "MORVANE_JOURNAL='" + journals + "' " MORVANE_UNDO_BINARY " %s '" + path + "'";
        auto run = [&](const char* command) {
            char text[1024];
            std::snprintf(text, sizeof text, undo.c_str(), command);
            return test::run_command(text);
        };
        test::CommandRun listed = run("list");
        ASSERT_EQ(listed.status, 0) << listed.output;
        EXPECT_NE(listed.output.find(std::string(c.where) + "  "), std::string::npos)
            << listed.output;
        EXPECT_EQ(listed.output.find("   2  "), std::string::npos) << "one write journaled";
        test::CommandRun undone = run("undo");
        ASSERT_EQ(undone.status, 0) << undone.output;
        const test::ReadBack after = test::libdsk_read_all(path);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.statuses, before.statuses);
        test::CommandRun redone = run("redo");
        ASSERT_EQ(redone.status, 0) << redone.output;
        EXPECT_EQ(test::libdsk_read_all(path).bytes, written.bytes);
    }
}

}  // namespace
