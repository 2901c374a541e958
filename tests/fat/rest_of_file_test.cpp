// The rest of a file in one choice (R in build a file) and the proposed
// chain of a deleted file. The rule is checked on volumes drawn as text; the
// rescues run on images mkfs.fat and mcopy make: a FAT32 STORY.TXT in five
// fragments whose first FAT python fills with noise, a deleted NOTE.TXT in
// one run, a deleted RIGHT.TXT whose gaps live files hold (the proposal is
// right) and a deleted WRONG.TXT whose gap held a file deleted too (the
// proposal is wrong, and says it is uncertain).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fat/build_file.h"
#include "fat/chain_proposal.h"
#include "search/search_fixture.h"
#include "support/host_command.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;
using test::Scenario;

// A volume drawn as text, one character a cluster from cluster 0: '.' free,
// 'x' allocated, 'd' free and the first cluster of a deleted entry.
std::string drawn;

ProposalVolume drawn_volume() {
    ProposalVolume volume;
    volume.cluster_limit = static_cast<uint32_t>(drawn.size());
    volume.bytes_per_cluster = 512;
    volume.is_free = [](uint32_t c) { return drawn.at(c) != 'x'; };
    volume.starts_deleted_entry = [](uint32_t c) { return drawn.at(c) == 'd'; };
    return volume;
}

TEST(ChainProposal, FreeClustersInOrderUntilTheSizeIsCovered) {
    const struct {
        const char* name;
        const char* volume;
        uint32_t first, size;
        const char* text;
        bool uncertain;
        uint32_t other_entry;
    } cases[] = {
        {"one run", "xxd......", 2, 1500, "0002-0004 (3 clusters for 1,500 bytes)", false, 0},
        {"allocated clusters skipped", "xxd.x..xx....", 2, 2048,
         "0002-0003, 0005-0006 (4 clusters for 2,048 bytes)", false, 0},
        {"an empty file still has its first cluster", "xxd..", 2, 0, "0002 (1 cluster for 0 bytes)",
         false, 0},
        {"into another deleted file", "xxd.xd...", 2, 1536,
         "0002-0003, 0005 (3 clusters for 1,536 bytes)", true, 5},
        {"the volume ends first", "xxd.x.", 2, 5000, "0002-0003, 0005 (3 clusters for 5,000 bytes)",
         true, 0},
        {"a first cluster no longer free", "xxx...", 2, 512, "0003 (1 cluster for 512 bytes)",
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn = c.volume;
        const ProposalVolume volume = drawn_volume();
        const ChainProposal proposal = propose_chain(volume, c.first, c.size);
        char text[80];
        describe_proposal(volume, proposal, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(proposal.uncertain(), c.uncertain);
        EXPECT_EQ(proposal.other_entry, c.other_entry);
    }
}

// Steps along the proposal stop at its ends and refuse clusters outside it;
// a long proposal's text keeps to its row.
TEST(ChainProposal, StepsAndLongText) {
    drawn = "xxd.x..x..";
    const ProposalVolume volume = drawn_volume();
    const ChainProposal proposal = propose_chain(volume, 2, 2000);
    const uint32_t forwards[][2] = {{2, 3}, {3, 5}, {5, 6}, {6, 0}, {4, 0}, {8, 0}};
    for (const auto& step : forwards) EXPECT_EQ(proposal_next(volume, proposal, step[0]), step[1]);
    const uint32_t backwards[][2] = {{6, 5}, {5, 3}, {3, 2}, {2, 0}, {4, 0}};
    for (const auto& step : backwards)
        EXPECT_EQ(proposal_previous(volume, proposal, step[0]), step[1]);

    drawn = "xx";
    for (int run = 0; run < 40; ++run) drawn += ".x";
    const ChainProposal scattered = propose_chain(drawn_volume(), 2, 40 * 512);
    char text[80];
    describe_proposal(drawn_volume(), scattered, text, sizeof text);
    const std::string shown = text;
    EXPECT_LE(shown.size(), sizeof text - 1);
    EXPECT_NE(shown.find(", ... (40 clusters for 20,480 bytes)"), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("0002, 0004, ", 0), 0u) << shown;
}

const char build_script[] =
    "set -e\n"
    "export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null TZ=UTC\n"
    "lines() { python3 -c \"import sys; sys.stdout.write(''.join('$1 %05d\\n' % i "
    "for i in range(2000))[:$2])\"; }\n"
    "lines story 19833 > STORY.TXT; lines note 1500 > NOTE.TXT\n"
    "lines right 3000 > RIGHT.TXT; lines wrong 1500 > WRONG.TXT\n"
    "for i in 1 2 3 4; do head -c 4096 /dev/zero > G$i.BIN; echo $i > K$i.TXT; done\n"
    "for f in F1 F2 H1; do head -c 1024 /dev/zero > $f.BIN; done\n"
    "echo z > Z.TXT; echo l > L1.TXT\n"
    // FAT32, 512-byte clusters: the gaps G*.BIN leave make five fragments
    // once the free-cluster hint in the FSInfo sector points at the start.
    "mkfs.fat -F 32 -s 1 -C fat32.img 34000 >/dev/null\n"
    "mcopy -i fat32.img G1.BIN K1.TXT G2.BIN K2.TXT G3.BIN K3.TXT G4.BIN K4.TXT ::\n"
    "mdel -i fat32.img ::G1.BIN ::G2.BIN ::G3.BIN ::G4.BIN\n"
    "python3 -c \"f = open('fat32.img', 'r+b'); f.seek(512 + 492); "
    "f.write((2).to_bytes(4, 'little'))\"\n"
    "mcopy -i fat32.img STORY.TXT NOTE.TXT ::\n"
    "mshowfat -i fat32.img ::STORY.TXT > story.chain\n"
    "mdel -i fat32.img ::NOTE.TXT\n"
    // FAT 1 from cluster 3 on: noise.
    "python3 -c \"import random; random.seed(31); f = open('fat32.img', 'r+b'); "
    "f.seek(32 * 512 + 12); f.write(bytes(random.randrange(256) for _ in range(500)))\"\n"
    // The floppy: RIGHT.TXT around the live K1 and K2, WRONG.TXT around
    // L1.TXT, which is deleted with it.
    "mkfs.fat -C floppy.img 1440 >/dev/null\n"
    "mcopy -m -i floppy.img F1.BIN K1.TXT F2.BIN K2.TXT ::\n"
    "mdel -i floppy.img ::F1.BIN ::F2.BIN\n"
    "mcopy -m -i floppy.img RIGHT.TXT Z.TXT ::\n"
    "mshowfat -i floppy.img ::RIGHT.TXT > right.chain\n"
    "mcopy -m -i floppy.img H1.BIN L1.TXT ::\n"
    "mdel -i floppy.img ::H1.BIN\n"
    "mcopy -m -i floppy.img WRONG.TXT ::\n"
    "mshowfat -i floppy.img ::WRONG.TXT ::L1.TXT > wrong.chain\n"
    "mdel -i floppy.img ::RIGHT.TXT ::L1.TXT ::WRONG.TXT\n";

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class RestOfFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-rest-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ + "/build.sh") << build_script;
        ASSERT_EQ(std::system(("cd " + folder_ + " && sh build.sh").c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }
    static std::string path(const std::string& name) { return folder_ + "/" + name; }
    static std::string read_text(const std::string& name) {
        std::ifstream in(path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool same_files(const std::string& a, const std::string& b) {
        return test::run_command("cmp " + a + " " + b).status == 0;
    }
    static void leave(Scenario& s) { s.key(0x1B).key(0x0D); }
    static inline std::string folder_;
};

TEST_F(RestOfFileTest, VolumesAreAsTheScriptMeantThem) {
    EXPECT_EQ(read_text("story.chain"), "::/STORY.TXT <3-10> <12-19> <21-28> <30-37> <39-45>\n");
    EXPECT_EQ(read_text("right.chain"), "::/RIGHT.TXT <2-3> <5-6> <8-9>\n");
    EXPECT_EQ(read_text("wrong.chain"), "::/WRONG.TXT <11-12> <14>\n::/L1.TXT <13>\n");
}

// The five-fragment FAT32 file with its first FAT in noise: once found on
// FAT 2, six keys rebuild it byte for byte (Alt-M, the name and Return, R,
// Y and Return to cut it to its size, a key for the close's confirmation).
TEST_F(RestOfFileTest, FragmentedFat32FileInSixKeys) {
    const std::string rebuilt = path("story.out");
    Scenario s;
    s.map_image_file(0, path("fat32.img"), true);
    s.keys("A").extended(0x1E).key(0x06).line("STORY.TXT");
    s.extended(0x32).line(rebuilt).checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(21)),
                  "Press   S to write this sector, C to write this cluster, R to write the rest,");
    });
    s.key('r').checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(21)), "Cut the file to 19833 bytes (STORY.TXT)? Y, N or a size:");
    });
    s.line("y").checkpoint([](Scenario& t) {
        EXPECT_NE(t.screen().find("STORY.OUT closed: 19833 bytes"), std::string::npos);
    });
    s.key(' ');
    leave(s);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_TRUE(same_files(rebuilt, path("STORY.TXT")));
}

// Deleted files: the proposal is shown first; a right one rebuilds the file
// exactly, a wrong one is marked uncertain with its reason and N writes
// nothing.
TEST_F(RestOfFileTest, DeletedFilesAlongTheirProposal) {
    const struct {
        const char* name;
        const char* image;
        const char* entry;
        bool fat2;
        const char* proposed;
        const char* question;
        const char* original;  // null: declined
    } cases[] = {
        {"contiguous", "fat32.img", "?OTE.TXT", true,
         "Proposed: 002E-0030 (3 clusters for 1,500 bytes)",
         "Press Y to append them, or N:", "NOTE.TXT"},
        {"fragmented around live files", "floppy.img", "?IGHT.TXT", false,
         "Proposed: 0002-0003, 0005-0006, 0008-0009 (6 clusters for 3,000 bytes)",
         "Press Y to append them, or N:", "RIGHT.TXT"},
        {"its gap deleted too", "floppy.img", "?RONG.TXT", false,
         "Proposed: 000B-000D (3 clusters for 1,500 bytes), uncertain",
         "Deleted ?1.TXT starts at 000D - press Y to append them, or N:", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rebuilt = path("deleted.out");
        fs::remove(rebuilt);
        Scenario s;
        s.map_image_file(0, path(c.image), true);
        s.keys("A");
        if (c.fat2) s.extended(0x1E);
        s.key(0x06).line(c.entry).extended(0x32).line(rebuilt).key('r').checkpoint(
            [&](Scenario& t) {
                EXPECT_EQ(trimmed(t.row(21)), c.proposed);
                EXPECT_EQ(trimmed(t.row(22)), c.question);
            });
        if (c.original != nullptr) {
            s.key('y').line("y").key(' ');
        } else {
            s.key('n').extended(0x32).key('x');
        }
        leave(s);
        EXPECT_EQ(s.run({}), 0);
        if (c.original != nullptr)
            EXPECT_TRUE(same_files(rebuilt, path(c.original)));
        else
            EXPECT_EQ(fs::file_size(rebuilt), 0u);
    }
}

// A cluster that cannot be read is asked about: Y goes on with zeros in its
// place, N stops there; the last one is told, as there is nothing after it;
// a key during the appends stops them too. The file keeps what was appended.
TEST(RestOfFile, UnreadableClusterAndKeyStop) {
    std::vector<uint8_t> data(6 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 512 + 1);
    const test::DiscBuilder builder =
        test::DiscBuilder::floppy_1440().file("DATA.BIN", data, {10, 11, 12, 20, 21, 22});
    const std::vector<uint8_t> image = builder.build();
    const struct {
        const char* name;
        uint16_t bad_cluster;
        char answer;  // to the unreadable cluster; 0: told, or a key stops it first
        size_t clusters;
        const char* told;  // row 21 when the appends end
    } cases[] = {
        {"go on", 20, 'y', 6, "6 clusters written, the file holds 3,072 bytes"},
        {"stop", 20, 'n', 4, "Stopped after 4 of 6 clusters"},
        {"the last", 22, 0, 6, "6 clusters written, the file holds 3,072 bytes"},
        {"key", 20, 0, 0, "Stopped after 0 of 6 clusters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        const std::string out = scratch.file("data.out");
        Scenario s;
        test::MemoryDrive& drive = s.map_memory_drive(0, image);
        const uint32_t bad_sector = builder.first_data_sector() + (c.bad_cluster - 2u);
        drive.fail_reads(uint64_t{bad_sector} * 512, 512, 0x10);
        s.keys("A").key(0x06).line("DATA.BIN").extended(0x32).line(out).key('r');
        if (c.clusters == 0) s.key_during_work(' ');
        if (c.answer != 0) {
            s.checkpoint([](Scenario& t) {
                 EXPECT_EQ(trimmed(t.row(21)), "Cluster 0014 cannot be read: Data read ECC error");
             }).key(static_cast<uint8_t>(c.answer));
        } else if (c.clusters != 0) {
            s.checkpoint([](Scenario& t) {
                 EXPECT_EQ(trimmed(t.row(21)).substr(0, 57),
                           "Cluster 0016 cannot be read: Data read ECC error, zeros a");
             }).key(' ');
        }
        s.checkpoint([&](Scenario& t) {
             EXPECT_EQ(trimmed(t.row(21)).substr(0, std::strlen(c.told)), c.told);
         }).key(' ');
        s.extended(0x32).key('x');
        s.key(0x1B).key(0x0D);
        EXPECT_EQ(s.run({}), 0);
        std::vector<uint8_t> expected(data.begin(), data.begin() + c.clusters * 512);
        const size_t bad = c.bad_cluster == 20 ? 3 : 5;  // its place in the file
        if (c.clusters > bad)
            std::fill(expected.begin() + bad * 512, expected.begin() + (bad + 1) * 512, 0);
        EXPECT_EQ(test::file_bytes(out), expected);
    }
}

}  // namespace
