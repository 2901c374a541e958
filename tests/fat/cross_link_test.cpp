// Cross-linked clusters on volumes made by mkfs.fat and mcopy, their FATs
// then linked across by a small python script: B.BIN's first cluster into
// A.BIN's fourth, and SUB\E.BIN's first into C.BIN's third. fsck.fat -n
// names each pair and cuts the second file back to where it meets the first;
// the clusters it cuts are the cross-linked ones, and the collection must
// count as many, on the statistics page too.
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fat/cross_links.h"
#include "support/host_command.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

// Sets FAT entries CLUSTER:VALUE in every FAT copy of a 12, 16 or 32-bit FAT.
constexpr char link_script[] = R"(import struct, sys
path, bits = sys.argv[1], int(sys.argv[2])
d = bytearray(open(path, 'rb').read())
bps, reserved = struct.unpack_from('<HH', d, 11)[0], struct.unpack_from('<H', d, 14)[0]
fat_sectors = struct.unpack_from('<H', d, 22)[0] or struct.unpack_from('<I', d, 36)[0]
for change in sys.argv[3:]:
    cluster, value = map(int, change.split(':'))
    for copy in range(d[16]):
        base = (reserved + copy * fat_sectors) * bps
        if bits == 12:
            at = base + cluster * 3 // 2
            word = d[at] | d[at + 1] << 8
            word = (word & 0xF) | value << 4 if cluster & 1 else (word & 0xF000) | value
            d[at], d[at + 1] = word & 0xFF, word >> 8
        elif bits == 16:
            struct.pack_into('<H', d, base + 2 * cluster, value)
        else:
            struct.pack_into('<I', d, base + 4 * cluster, value)
open(path, 'wb').write(d)
)";

struct Volume {
    const char* name;
    int bits;
    std::string format;  // mkfs.fat options; clusters of one 512-byte sector
    int blocks;
};

// First and last cluster of each file, as mshowfat shows their one run.
std::map<std::string, std::pair<int, int>> read_runs(const std::string& text) {
    std::map<std::string, std::pair<int, int>> runs;
    const std::regex run(R"(::/(\S+) <(\d+)-(\d+)>)");
    for (std::sregex_iterator m(text.begin(), text.end(), run), end; m != end; ++m)
        runs[(*m)[1]] = {std::stoi((*m)[2]), std::stoi((*m)[3])};
    return runs;
}

class CrossLinkTest : public ::testing::TestWithParam<Volume> {
  protected:
    std::string path(const std::string& name) const { return scratch_.path() + "/" + name; }

    // Makes the volume and links it across; returns the chain lengths the
    // links leave, by file name.
    std::map<std::string, int> make_cross_linked_volume() {
        const Volume& v = GetParam();
        const std::string make = "cd " + scratch_.path() +
                                 " && export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null"
                                 " && mkfs.fat " +
                                 v.format + " -s 1 -C disc.img " + std::to_string(v.blocks) +
                                 " >/dev/null"
                                 " && head -c 3000 /dev/zero > A.BIN && head -c 2000 /dev/zero "
                                 "> B.BIN && head -c 2500 /dev/zero > C.BIN"
                                 " && mcopy -i disc.img A.BIN B.BIN C.BIN :: && mmd -i disc.img "
                                 "::SUB && mcopy -i disc.img B.BIN ::SUB/E.BIN"
                                 " && mshowfat -i disc.img ::A.BIN ::B.BIN ::C.BIN ::SUB/E.BIN";
        const CommandRun made = run_command(make);
        EXPECT_EQ(made.status, 0) << made.output;
        auto runs = read_runs(made.output);
        EXPECT_EQ(runs.size(), 4u) << made.output;
        const auto length = [&runs](const char* name) {
            return runs[name].second - runs[name].first + 1;
        };
        std::ofstream(path("link.py")) << link_script;
        // The second file of each pair leads from its first cluster into the
        // first file's chain, which keeps its chain within its size (fsck.fat
        // cuts a longer one to size before it looks for shared clusters).
        const std::string links = std::to_string(runs["B.BIN"].first) + ":" +
                                  std::to_string(runs["A.BIN"].first + 3) + " " +
                                  std::to_string(runs["SUB/E.BIN"].first) + ":" +
                                  std::to_string(runs["C.BIN"].first + 2);
        const CommandRun linked =
            run_command("python3 " + path("link.py") + " " + path("disc.img") + " " +
                        std::to_string(v.bits) + " " + links);
        EXPECT_EQ(linked.status, 0) << linked.output;
        return {{"A.BIN", length("A.BIN")},
                {"B.BIN", 1 + length("A.BIN") - 3},
                {"C.BIN", length("C.BIN")},
                {"E.BIN", 1 + length("C.BIN") - 2}};
    }

    // The clusters fsck.fat cuts from the second file of each pair it names.
    uint32_t clusters_fsck_cuts(const std::map<std::string, int>& chain_lengths) {
        const CommandRun checked = run_command("fsck.fat -n " + path("disc.img"));
        const std::regex pair(R"(/(\S+)\s+and\s+/(?:\S+/)?(\S+)\s+share clusters\.\s+)"
                              R"(Truncating second to (\d+) bytes)");
        uint32_t cut = 0;
        int pairs = 0;
        for (std::sregex_iterator m(checked.output.begin(), checked.output.end(), pair), end;
             m != end; ++m, ++pairs) {
            const std::string second = (*m)[2];
            EXPECT_EQ(chain_lengths.count(second), 1u) << checked.output;
            cut += chain_lengths.at(second) - std::stoi((*m)[3]) / 512;
        }
        EXPECT_EQ(pairs, 2) << checked.output;
        return cut;
    }

    ScratchDirectory scratch_{"cross-link"};
};

TEST_P(CrossLinkTest, CountedAsFsckCutsThem) {
    const uint32_t expected = clusters_fsck_cuts(make_cross_linked_volume());
    EXPECT_EQ(expected, 6u);  // the last three clusters of A.BIN and of C.BIN
    Scenario s;
    s.map_image_file(0, path("disc.img"), true);
    s.key('A')
        .checkpoint([&](Scenario&) { EXPECT_EQ(cross_linked_count(), expected); })
        .key_code(0xBB)  // F1, then pages 2 and 3
        .key(0x0D)
        .key(0x0D)
        .checkpoint([&](Scenario& t) {
            EXPECT_NE(t.screen().find("Cross-linked clusters: " + std::to_string(expected)),
                      std::string::npos)
                << t.screen();
        });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
}

INSTANTIATE_TEST_SUITE_P(Volumes, CrossLinkTest,
                         ::testing::Values(Volume{"Fat12", 12, "-F 12", 1440},
                                           Volume{"Fat16", 16, "-F 16", 16384},
                                           Volume{"Fat32", 32, "-F 32", 40960}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
