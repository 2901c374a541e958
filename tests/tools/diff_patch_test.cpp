// morvane-diff and morvane-undo's patches on a pair of floppies made with
// mkfs.fat and mcopy, the second changed with mtools and python: the runs
// checked against cmp -l and their owners against mshowfat; a patch applied
// to a fresh copy, exported again, replayed on another copy and undone; and
// patches that do not fit refused with nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_command.h"
#include "support/scratch_directory.h"

namespace {

using test::command_output;
using test::run_command;
using Bytes = std::vector<uint8_t>;

constexpr unsigned first_data_sector = 33;  // of a 1.44 MB mkfs.fat floppy

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::set<unsigned> cmp_sectors(const std::string& a, const std::string& b) {
    std::istringstream lines(command_output("cmp -l '" + a + "' '" + b + "'"));
    std::set<unsigned> sectors;
    unsigned long byte = 0;
    std::string old_value, new_value;
    while (lines >> byte >> old_value >> new_value)
        sectors.insert(static_cast<unsigned>((byte - 1) / 512));
    return sectors;
}

class TwoFloppies : public ::testing::Test {
  protected:
    void SetUp() override {
        // LETTER.TXT's second cluster changed in place; ADDED.TXT added to
        // b.img (its FATs, root directory and a cluster free on a.img).
        ASSERT_EQ(shell("mkfs.fat -C -n PAIR a.img 1440 >/dev/null && seq 1 900 > LETTER.TXT && "
                        "mmd -i a.img ::DOCS && mcopy -i a.img LETTER.TXT ::DOCS/LETTER.TXT && "
                        "cp a.img b.img && cp a.img fresh.img && seq 1 50 > ADDED.TXT && "
                        "mcopy -i b.img ADDED.TXT ::ADDED.TXT")
                      .status,
                  0);
        letter_clusters = clusters_of("a.img", "::DOCS/LETTER.TXT");
        ASSERT_GE(letter_clusters.size(), 3u);
        const unsigned changed = first_data_sector + letter_clusters[1] - 2;
        ASSERT_EQ(shell("python3 -c \"f=open('b.img','r+b'); f.seek(" +
                        std::to_string(changed * 512 + 7) + "); f.write(b'##')\"")
                      .status,
                  0);
        added_clusters = clusters_of("b.img", "::ADDED.TXT");
        ASSERT_EQ(added_clusters.size(), 1u);
    }

    test::CommandRun shell(const std::string& script) const {
        return run_command("cd '" + folder.path() + "' && export MTOOLS_SKIP_CHECK=1 && " + script);
    }
    std::string path(const std::string& name) const { return folder.file(name); }
    test::CommandRun diff(const std::string& arguments) const {
        return shell(MORVANE_DIFF_BINARY " " + arguments);
    }
    test::CommandRun undo_tool(const std::string& arguments) const {
        return shell("MORVANE_JOURNAL=journals " MORVANE_UNDO_BINARY " " + arguments);
    }

    // The clusters mshowfat lists for a file ("<3-5>" and the like).
    std::vector<unsigned> clusters_of(const std::string& image, const std::string& file) const {
        const std::string out = shell("mshowfat -i " + image + " " + file).output;
        std::vector<unsigned> clusters;
        const std::regex range("<(\\d+)(?:-(\\d+))?>");
        for (std::sregex_iterator m(out.begin(), out.end(), range), end; m != end; ++m) {
            const unsigned from = std::stoul((*m)[1]);
            const unsigned to = (*m)[2].matched ? std::stoul((*m)[2]) : from;
            for (unsigned c = from; c <= to; ++c) clusters.push_back(c);
        }
        return clusters;
    }

    test::ScratchDirectory folder{"diff-patch"};
    std::vector<unsigned> letter_clusters, added_clusters;
};

// What a 1.44 MB floppy's sector holds, as morvane-diff names it, with the
// files' clusters as mshowfat gives them.
std::string expected_owner(unsigned sector, const std::vector<unsigned>& letter) {
    if (sector >= 1 && sector <= 9) return "FAT 1";
    if (sector >= 10 && sector <= 18) return "FAT 2";
    if (sector >= 19 && sector < first_data_sector) return "root directory";
    for (unsigned c : letter)
        if (sector == first_data_sector + c - 2) return "DOCS\\LETTER.TXT";
    return "(free)";
}

TEST_F(TwoFloppies, DiffPrintsTheRunsCmpFindsWithTheirOwners) {
    const test::CommandRun run = diff("a.img b.img");
    EXPECT_EQ(run.status, 1) << run.output;
    std::set<unsigned> listed;
    std::istringstream lines(run.output);
    std::string line;
    const std::regex shape("([0-9A-F]{4})-([0-9A-F]{4})  (.+)");
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const unsigned from = std::stoul(m[1], nullptr, 16), to = std::stoul(m[2], nullptr, 16);
        for (unsigned s = from; s <= to; ++s) {
            listed.insert(s);
            EXPECT_EQ(m[3], expected_owner(s, letter_clusters)) << "sector " << s;
        }
    }
    EXPECT_EQ(listed, cmp_sectors(path("a.img"), path("b.img")));
    EXPECT_TRUE(listed.count(first_data_sector + added_clusters[0] - 2)) << run.output;
}

TEST_F(TwoFloppies, DiffExitsAsCmpDoes) {
    ASSERT_EQ(shell("head -c 737280 a.img > short.img").status, 0);
    struct Case {
        const char* arguments;
        int status;
        const char* said;
    } cases[] = {
        {"a.img fresh.img", 0, ""},
        {"a.img missing.img", 2, "missing.img"},
        {"a.img", 2, "usage"},
        {"a.img short.img", 1, "short.img is shorter: 1440 of 2880 sectors compared"},
    };
    for (const Case& c : cases) {
        const test::CommandRun run = diff(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_EQ(diff("a.img fresh.img").output, "");
}

// A patch from morvane-diff turns a copy of a.img into b.img; its writes,
// exported from that copy's journal, replay on another copy; undone, the
// copy is a.img again byte for byte.
TEST_F(TwoFloppies, PatchAppliedExportedReplayedAndUndone) {
    ASSERT_EQ(diff("--patch diff.patch a.img b.img").status, 1);
    ASSERT_EQ(shell("cp a.img first.img && cp a.img second.img").status, 0);
    test::CommandRun run = undo_tool("apply diff.patch first.img");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(path("first.img")), read_file(path("b.img")));

    run = undo_tool("export first.img");
    ASSERT_EQ(run.status, 0) << run.output;
    std::ofstream(path("exported.patch")) << run.output;
    run = undo_tool("apply exported.patch second.img");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(path("second.img")), read_file(path("b.img")));

    run = undo_tool("undo second.img 1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(path("second.img")), read_file(path("a.img")));
}

// A patch whose old bytes are not on the image is refused, naming the first
// mismatch, and a damaged one by its checksum: nothing is written either way.
TEST_F(TwoFloppies, PatchThatDoesNotFitChangesNothing) {
    ASSERT_EQ(diff("--patch diff.patch a.img b.img").status, 1);
    const Bytes b_before = read_file(path("b.img"));
    test::CommandRun run = undo_tool("apply diff.patch b.img");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the patch expects"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(path("b.img")), b_before);

    std::ifstream in(path("diff.patch"));
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const size_t run_line = text.find("  at ");
    ASSERT_NE(run_line, std::string::npos);
    const std::string damaged[] = {
        text.substr(0, text.size() - 5),                                      // cut short
        std::string(text).replace(run_line + 2, 2, "on"),                     // a word changed
        std::string(text).replace(text.find(" old ", run_line) + 5, 1, "F"),  // an old byte
    };
    const Bytes a_before = read_file(path("a.img"));
    for (const std::string& patch : damaged) {
        std::ofstream(path("damaged.patch"), std::ios::trunc) << patch;
        run = undo_tool("apply damaged.patch a.img");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(read_file(path("a.img")), a_before);
    }
}

}  // namespace
