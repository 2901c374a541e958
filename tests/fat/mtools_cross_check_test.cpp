// Cross-check against the standard tools: volumes made by mkfs.fat and filled
// by mcopy (nested directories, a file cut into fragments by a deletion, a
// directory that grows late, hidden files, a long name, an empty file). For
// every cluster the status line must name the owner that mshowfat reports,
// the ClusterMap links must follow mshowfat's chains, and the counts must
// agree with the tree that mdir lists.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fat/file_navigation.h"
#include "fat_fixture.h"
#include "support/host_command.h"
#include "support/scratch_directory.h"
#include "view/status_line.h"

namespace {

namespace fs = std::filesystem;
using test::command_output;

// The commands that make the volume; `format` holds the mkfs.fat options and
// `blocks` its size in KB.
std::string build_script(const std::string& format, int blocks) {
    return "set -e\n"
           "export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null\n"
           "mkfs.fat " +
           format + " disc.img " + std::to_string(blocks) +
           " >/dev/null\n"
           "mkdir -p tree/SUB/DEEP/DEEPER tree/DOCS\n"
           "for i in $(seq 1 40); do head -c $((i * 97)) /dev/zero > tree/DOCS/F$i.TXT; done\n"
           "head -c 5000 /dev/zero > tree/SUB/DEEP/DEEPER/D.BIN\n"
           ": > tree/EMPTY.TXT\n"
           "echo hello > 'tree/Long File Name.txt'\n"
           "mcopy -s -i disc.img tree/* ::\n"
           "head -c 3000 /dev/zero > A.BIN; head -c 700 /dev/zero > B.BIN\n"
           "mcopy -i disc.img A.BIN B.BIN ::SUB/\n"
           "mdel -i disc.img ::SUB/A.BIN\n"
           "head -c 9000 /dev/zero > C.BIN\n"
           "mcopy -i disc.img C.BIN ::SUB/DEEP/\n"
           "mkdir late; for i in $(seq 1 40); do echo $i > late/L$i.TXT; done\n"
           "mcopy -i disc.img late/* ::DOCS/\n"
           "mattrib -i disc.img +h +s ::SUB/B.BIN\n";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) result.push_back(line);
    return result;
}

// "<8-9> <12>" as the list of clusters 8, 9, 12.
std::vector<uint16_t> parse_chain(const std::string& ranges) {
    std::vector<uint16_t> chain;
    for (size_t at = ranges.find('<'); at != std::string::npos; at = ranges.find('<', at + 1)) {
        unsigned first = 0, last = 0;
        int got = std::sscanf(ranges.c_str() + at, "<%u-%u>", &first, &last);
        if (got == 1) last = first;
        for (unsigned c = first; c <= last; ++c) chain.push_back(static_cast<uint16_t>(c));
    }
    return chain;
}

// The name as the status line shows it: 8 name bytes, a dot, 3 extension bytes.
std::string shown_name(const std::string& leaf) {
    if (leaf == "Long File Name.txt") return "LONGFI~1.TXT  Long File Name.txt";
    size_t dot = leaf.find('.');
    std::string name = leaf.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : leaf.substr(dot + 1);
    name.resize(8, ' ');
    extension.resize(3, ' ');
    return name + "." + extension;
}

struct Entry {
    bool directory;
    std::string shown;
    std::vector<uint16_t> chain;
};

class CrossCheckTest : public test::FatTest {
  protected:
    CrossCheckTest() : scratch_("fat"), directory_(scratch_.path()) {}

    std::string tool(const std::string& command) const {
        return command_output("cd " + directory_ + " && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " +
                              command);
    }

    // Every file and directory of the volume with its chain, from mtools.
    std::map<std::string, Entry> tree_from_tools() const {
        std::map<std::string, Entry> tree;
        std::string arguments;
        for (std::string path : lines(tool("mdir -/ -b -a -i disc.img ::"))) {
            bool directory = path.back() == '/';
            if (directory) path.pop_back();
            std::string leaf = path.substr(path.rfind('/') + 1);
            tree[path] = Entry{directory, shown_name(leaf), {}};
            arguments += " '" + path + "'";
        }
        for (const std::string& line : lines(tool("mshowfat -i disc.img" + arguments))) {
            size_t split = line.find(" <");
            if (split == std::string::npos) continue;
            auto it = tree.find(line.substr(0, split));
            if (it != tree.end()) it->second.chain = parse_chain(line.substr(split));
        }
        return tree;
    }

    std::vector<uint8_t> make_volume(const std::string& format, int blocks) const {
        std::ofstream(directory_ + "/build.sh") << build_script(format, blocks);
        EXPECT_EQ(std::system(("cd " + directory_ + " && sh build.sh").c_str()), 0);
        std::ifstream in(directory_ + "/disc.img", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Row 2 of the status line on the first sector of `cluster`.
    std::string status_for(uint16_t cluster) {
        go_to_cluster(cluster);
        draw_status_line();
        std::string row = s.row(2);
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }

    void cross_check(const std::string& format, int blocks, bool fat16) {
        std::vector<uint8_t> image = make_volume(format, blocks);
        ASSERT_FALSE(image.empty());
        insert_and_collect(image);
        EXPECT_EQ(disc.fat.cluster_limit >= 4087, fat16);
        std::map<std::string, Entry> tree = tree_from_tools();
        uint16_t files = 0, directories = 0;
        std::map<uint16_t, std::string> expected;  // cluster -> status row 2
        for (const auto& [path, entry] : tree) {
            SCOPED_TRACE(path);
            ++(entry.directory ? directories : files);
            const std::vector<uint16_t>& chain = entry.chain;
            for (size_t k = 0; k < chain.size(); ++k) {
                ASSERT_TRUE(is_data_cluster(chain[k]));
                expected[chain[k]] =
                    "Filename: " + entry.shown + (entry.directory ? "  <DIR>" : "");
                EXPECT_EQ(next_in_chain(chain[k]), k + 1 < chain.size() ? chain[k + 1] : 0);
                EXPECT_EQ(previous_in_chain(chain[k]), k > 0 ? chain[k - 1] : 0);
            }
        }
        EXPECT_EQ(disc.directory.file_count, files);
        EXPECT_EQ(disc.directory.directory_count, directories);
        EXPECT_TRUE(fragmented(tree.at("::/SUB/DEEP/C.BIN").chain));
        EXPECT_TRUE(fragmented(tree.at("::/DOCS").chain));
        int mismatches = 0;
        for (uint16_t c = 2; c < disc.fat.cluster_limit && mismatches < 5; ++c) {
            auto it = expected.find(c);
            std::string want = it != expected.end() ? it->second : "Filename: --------.---";
            std::string got = status_for(c);
            if (got != want) ++mismatches;
            EXPECT_EQ(got, want) << "cluster " << c;
        }
    }

    static bool fragmented(const std::vector<uint16_t>& chain) {
        for (size_t k = 1; k < chain.size(); ++k)
            if (chain[k] != chain[k - 1] + 1) return true;
        return false;
    }

    test::ScratchDirectory scratch_;
    std::string directory_;
};

TEST_F(CrossCheckTest, Fat12Floppy) {
    cross_check("-C -F 12 -g 2/18 -a", 1440, false);
}

// 600 cylinders of 4 heads and 17 sectors; mkfs.fat reserves 4 sectors here.
TEST_F(CrossCheckTest, Fat16PartitionWithReservedSectors) {
    cross_check("-C -F 16 -g 4/17", 20400, true);
}

}  // namespace
