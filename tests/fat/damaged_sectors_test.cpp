// Damaged sectors named by file: the ddrescue map file of the ddrescue
// manual and a badblocks list read, their sectors turned into the files,
// directories and system areas they hit, on the Alt-B page, on the status
// line and in `morvane --report`.
#include "fat/damaged_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/disc_builder.h"
#include "support/host_command.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"

namespace {

using test::Scenario;

// The example map file of the ddrescue manual: a 1.44 MB floppy rescued in
// part.
const char manual_map[] =
    "# Mapfile. Created by GNU ddrescue version 1.27\n"
    "# Command line: ddrescue -d -c18 /dev/fd0 fdimage mapfile\n"
    "# Start time:   2015-07-21 09:37:44\n"
    "# Current time: 2015-07-21 09:38:19\n"
    "# Copying non-tried blocks... Pass 1 (forwards)\n"
    "# current_pos  current_status  current_pass\n"
    "0x00120000     ?               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00117000  +\n"
    "0x00117000  0x00000200  -\n"
    "0x00117200  0x00001000  /\n"
    "0x00118200  0x00007E00  *\n"
    "0x00120000  0x00048000  ?\n";

struct ListedRun {
    uint64_t start, length;
    bool in_sectors;
    DamageCause cause;
};

std::vector<ListedRun> runs_of(const DamageList& list) {
    std::vector<ListedRun> runs;
    for (uint32_t k = 0; k < list.count; ++k)
        runs.push_back(
            {list.runs[k].start, list.runs[k].length, list.runs[k].in_sectors, list.runs[k].cause});
    return runs;
}

bool operator==(const ListedRun& a, const ListedRun& b) {
    return a.start == b.start && a.length == b.length && a.in_sectors == b.in_sectors &&
           a.cause == b.cause;
}

TEST(DamagedSectors, MapFilesAndSectorLists) {
    using C = DamageCause;
    const struct {
        const char* name;
        const char* text;
        int16_t result;
        uint32_t bad_line;
        std::vector<ListedRun> runs;
    } cases[] = {
        {"the manual's map file",
         manual_map,
         1,
         0,
         {{0x117000, 0x200, false, C::bad_sector},
          {0x117200, 0x1000, false, C::non_scraped},
          {0x118200, 0x7E00, false, C::non_trimmed},
          {0x120000, 0x48000, false, C::non_tried}}},
        {"status line without a pass, CRLF, decimal",
         "# a map\r\n1024 +\r\n0 512 +\r\n512 1024 -\r\n",
         1,
         0,
         {{512, 1024, false, C::bad_sector}}},
        {"badblocks list, runs joined",
         "5\n6\n7\n\n40\n",
         1,
         0,
         {{5, 3, true, C::listed}, {40, 1, true, C::listed}}},
        {"unknown status", "0 ?\n0 512 X\n", -1, 2, {}},
        {"no status line", "0 512 +\n0 512 -\n", -1, 1, {}},
        {"a word in a list", "12\nabc\n", -1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamageList list;
        uint32_t bad_line = 99;
        EXPECT_EQ(parse_damage_list(c.text, std::strlen(c.text), list, bad_line), c.result);
        EXPECT_EQ(bad_line, c.bad_line);
        EXPECT_EQ(runs_of(list), c.runs);
        release_damage_list(list);
    }
}

// A floppy whose files lie where the manual's map found damage (sector s is
// cluster s - 31; the deleted GONE.TXT by its proposed chain), and SMALL.TXT,
// the FAT and the root for the badblocks list.
std::vector<uint8_t> damaged_floppy() {
    return test::DiscBuilder::floppy_1440()
        .file("SMALL.TXT", test::text("small"), {9})
        .file("LOST.BIN", std::vector<uint8_t>(3 * 512, 'L'), {2200, 2201, 2202})
        .file("HALF.BIN", std::vector<uint8_t>(6 * 512, 'H'), {2205, 2206, 2207, 2208, 2209, 2210})
        .directory("DOCS", {2300})
        .file("GONE.TXT", std::vector<uint8_t>(1500, 'G'), {2400, 2401, 2402})
        .deleted_entry("", "GONE.TXT")
        .build();
}

const std::vector<std::string> map_lines = {
    "LOST.BIN  clusters 0899-089A  sectors 2232-2233  bad sector, non-scraped",
    "(no file)  clusters 089B-089C, 08A3-08FB, 08FD-095F, 0963-0B20  sectors 2234-2235, "
    "2242-2330, 2332-2430, 2434-2879  non-scraped, non-trimmed, non-tried",
    "HALF.BIN  clusters 089D-08A2  sectors 2236-2241  non-scraped, non-trimmed",
    "DOCS <DIR>  cluster 08FC  sector 2331  non-tried",
    "?ONE.TXT (deleted)  clusters 0960-0962  sectors 2431-2433  non-tried",
};

// `morvane --report` prints one line a file, in the order of their first
// damaged sector, and exits without the terminal; a list it cannot read is
// refused before anything else.
TEST(DamagedSectors, ReportPrintsTheFilesHit) {
    test::ScratchDirectory scratch;
    const std::vector<uint8_t> image = damaged_floppy();
    std::ofstream(scratch.file("disc.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    std::ofstream(scratch.file("disc.map")) << manual_map;
    std::ofstream(scratch.file("bad.list")) << "1\n20\n40\n";
    std::ofstream(scratch.file("wrong.list")) << "1\nsector 2\n";
    // Two sectors a cluster leave the floppy's last sector after its last cluster.
    std::vector<uint8_t> paired = image;
    paired[0x0D] = 2;
    std::ofstream(scratch.file("paired.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(paired.data()), static_cast<long>(paired.size()));
    std::ofstream(scratch.file("last.list")) << "2878\n2879\n";
    const struct {
        const char* image;
        const char* list;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"disc.img", "disc.map", 0, map_lines},
        {"disc.img",
         "bad.list",
         0,
         {"(FAT 1)  sector 1  listed bad", "(root directory)  sector 20  listed bad",
          "SMALL.TXT  cluster 0009  sector 40  listed bad"}},
        {"disc.img",
         "wrong.list",
         2,
         {"morvane: --bad-sectors " + scratch.file("wrong.list") +
          ": line 2 is neither a ddrescue map line nor a sector number"}},
        {"paired.img",
         "last.list",
         0,
         {"(no file)  cluster 0590  sector 2878  listed bad",
          "(past the last cluster)  sector 2879  listed bad"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const test::CommandRun run =
            test::run_command(std::string(MORVANE_BINARY) + " --report " + scratch.file(c.image) +
                              " --bad-sectors " + scratch.file(c.list) + " </dev/null");
        EXPECT_EQ(run.status, c.status);
        std::vector<std::string> lines;
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(test::run_command(std::string(MORVANE_BINARY) + " --report").status, 2);
}

// Alt-B shows the same list; Return goes to the chosen file's first damaged
// cluster, whose sector the status line marks unreadable.
TEST(DamagedSectors, PageAndStatusLine) {
    Scenario s;
    s.map_memory_drive(0, damaged_floppy());
    DamageList list;
    uint32_t bad_line = 0;
    ASSERT_EQ(parse_damage_list(manual_map, sizeof manual_map - 1, list, bad_line), 1);
    keep_damage_list(0, list);
    s.keys("A").checkpoint(
        [](Scenario& t) { EXPECT_EQ(t.row(2).find("unreadable"), std::string::npos) << t.row(2); });
    s.extended(0x30).checkpoint([](Scenario& t) {
        EXPECT_EQ(t.row(0).substr(0, 52), "FILES ON DAMAGED SECTORS: 648 sectors  (page 1 of 1)");
        EXPECT_EQ(t.row(2).substr(0, map_lines[0].size()), map_lines[0]);
        EXPECT_EQ(t.row(3).substr(76, 3), "...");
        EXPECT_EQ(t.row(4).substr(0, map_lines[2].size()), map_lines[2]);
    });
    s.key(0x0D).checkpoint([](Scenario& t) {
        const std::string status = t.row(1) + t.row(2);
        EXPECT_NE(status.find("Cluster: 0899"), std::string::npos) << status;
        EXPECT_NE(status.find("Filename: LOST    .BIN  unreadable"), std::string::npos) << status;
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

// The floppy as an ImageDisk container (80 tracks, 2 sides, 18 sectors of
// 512 bytes), with a CRC-error mark on the sectors `bad` names.
std::vector<uint8_t> imd_of(const std::vector<uint8_t>& image, const std::vector<uint32_t>& bad) {
    const std::string header = "IMD 1.18: 24/12/2026 12:00:00\r\ntest floppy\x1A";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (uint8_t cylinder = 0; cylinder < 80; ++cylinder)
        for (uint8_t head = 0; head < 2; ++head) {
            out.insert(out.end(), {0x03, cylinder, head, 18, 2});  // MFM, 18 x 512 bytes
            for (uint8_t id = 1; id <= 18; ++id) out.push_back(id);
            for (uint32_t id = 1; id <= 18; ++id) {
                const uint32_t logical = (cylinder * 2u + head) * 18u + id - 1;
                const bool marked = std::find(bad.begin(), bad.end(), logical) != bad.end();
                out.push_back(marked ? 0x05 : 0x01);  // data with a CRC error, or data
                out.insert(out.end(), image.begin() + logical * 512,
                           image.begin() + (logical + 1) * 512);
            }
        }
    return out;
}

// A container's CRC-error sectors are found by reading every sector and
// named as the files they hit, in the report and on the page.
TEST(DamagedSectors, ContainerCrcErrors) {
    test::ScratchDirectory scratch;
    const std::vector<uint8_t> container = imd_of(damaged_floppy(), {40, 2232});
    const std::string path = scratch.file("disc.imd");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()),
               static_cast<long>(container.size()));
    const std::vector<std::string> lines = {"SMALL.TXT  cluster 0009  sector 40  CRC error",
                                            "LOST.BIN  cluster 0899  sector 2232  CRC error"};
    const test::CommandRun run =
        test::run_command(std::string(MORVANE_BINARY) + " --report " + path + " </dev/null");
    EXPECT_EQ(run.status, 0);
    std::istringstream in(run.output);
    std::vector<std::string> printed;
    for (std::string line; std::getline(in, line);) printed.push_back(line);
    EXPECT_EQ(printed, lines);

    Scenario s;
    s.map_image_file(0, path, true);
    s.keys("A").extended(0x30).checkpoint([&](Scenario& t) {
        EXPECT_EQ(t.row(2).substr(0, lines[0].size()), lines[0]);
        EXPECT_EQ(t.row(3).substr(0, lines[1].size()), lines[1]);
    });
    s.key(0x1B).key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
