// Rescuing files from real volumes: mkfs.fat and mcopy make a floppy with a
// fragmented STORY.TXT and a NOTE.TXT deleted with mdel; python then fills
// sectors of the first FAT with noise. The editor must tell that the FAT
// copies differ, follow the true chain from the second copy, rebuild the
// file to its exact bytes, find the deleted file by ?OTE.TXT, and decode
// directory and FAT entries under the cursor.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/host_command.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;
using test::Scenario;

constexpr int noisy_fat_sectors = 3;

// A fragmented STORY.TXT (gaps left by deleted G*.BIN) and a deleted
// NOTE.TXT, all stamped 2026-12-24 12:34:56; damaged.img has the first three
// sectors of FAT 1 overwritten with noise.
const char build_script[] =
    "set -e\n"
    "export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null TZ=UTC\n"
    "mkfs.fat -C -n RESCUE disc.img 1440 >/dev/null\n"
    "python3 -c \"import sys; sys.stdout.write(''.join('line %04d of the story\\n' % i "
    "for i in range(300))[:6073])\" > STORY.TXT\n"
    "head -c 1500 STORY.TXT | tr a-z A-Z > NOTE.TXT\n"
    "for i in 1 2 3; do head -c 1024 /dev/zero > G$i.BIN; echo $i > K$i.TXT; done\n"
    "touch -d '2026-12-24 12:34:56' *.TXT *.BIN\n"
    "mcopy -m -i disc.img G1.BIN K1.TXT G2.BIN K2.TXT G3.BIN K3.TXT ::\n"
    "mdel -i disc.img ::G1.BIN ::G2.BIN ::G3.BIN\n"
    "mcopy -m -i disc.img STORY.TXT NOTE.TXT ::\n"
    "mshowfat -i disc.img ::STORY.TXT > story.chain\n"
    "mshowfat -i disc.img ::NOTE.TXT > note.chain\n"
    "mdel -i disc.img ::NOTE.TXT\n"
    "cp disc.img damaged.img\n"
    "mkfs.fat -C -f 1 single.img 1440 >/dev/null\n"
    "python3 -c \"import random; random.seed(19); f = open('damaged.img', 'r+b'); "
    "f.seek(512); f.write(bytes(random.randrange(256) for _ in range(3 * 512)))\"\n";

// "<8-9> <12>" as 8, 9, 12.
std::vector<unsigned> parse_chain(const std::string& text) {
    std::vector<unsigned> chain;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        unsigned first = 0, last = 0;
        if (std::sscanf(text.c_str() + at, "<%u-%u>", &first, &last) == 1) last = first;
        for (unsigned c = first; c <= last; ++c) chain.push_back(c);
    }
    return chain;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The cluster number the status line shows, or "" when it shows none.
std::string status_cluster(const Scenario& s) {
    const std::string row = s.row(1) + s.row(2);
    const size_t at = row.find("Cluster: ");
    return at == std::string::npos ? "" : row.substr(at + 9, 4);
}

class RescueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-rescue-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ + "/build.sh") << build_script;
        ASSERT_EQ(std::system(("cd " + folder_ + " && sh build.sh").c_str()), 0);
        story_chain_ = parse_chain(read_text("story.chain"));
        note_chain_ = parse_chain(read_text("note.chain"));
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::string read_text(const std::string& name) {
        std::ifstream in(path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string path(const std::string& name) { return folder_ + "/" + name; }

    // Drive A chosen, then Ctrl-F `name`.
    static void open_file(Scenario& s, const std::string& name) {
        s.keys("A").key(0x06).line(name);
    }
    // Leaves the editor and the program.
    static void leave(Scenario& s) { s.key(0x1B).key(0x0D); }

    static inline std::string folder_;
    static inline std::vector<unsigned> story_chain_, note_chain_;
};

TEST_F(RescueTest, VolumeIsAsTheScriptMeantIt) {
    ASSERT_EQ(story_chain_.size(), 12u);  // 6,073 bytes in 512-byte clusters
    bool fragmented = false;
    for (size_t i = 1; i < story_chain_.size(); ++i)
        fragmented |= story_chain_[i] != story_chain_[i - 1] + 1;
    EXPECT_TRUE(fragmented) << "STORY.TXT should be fragmented";
    ASSERT_EQ(note_chain_.size(), 3u);
}

// The first pass tells of the difference once; the statistics page gives the
// count of differing FAT sectors. An intact volume shows neither.
TEST_F(RescueTest, DifferenceToldOnRecognitionAndStatistics) {
    const struct {
        const char* image;
        std::string notice;
    } cases[] = {{"damaged.img", "FAT copies differ: 3 sectors"}, {"disc.img", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        Scenario s;
        s.map_image_file(0, path(c.image), true);
        s.keys("A").checkpoint([&](Scenario& t) { EXPECT_EQ(trimmed(t.row(21)), c.notice); });
        s.extended(0x51).checkpoint([](Scenario& t) {  // PgDn: a new pass, no notice again
            EXPECT_EQ(trimmed(t.row(21)), "");
        });
        s.extended(0x3B).key(0x0D).key(0x0D).checkpoint([&](Scenario& t) {
            EXPECT_EQ(trimmed(t.row(15)),
                      c.notice.empty() ? "" : std::string(24, ' ') + "  " + c.notice);
            EXPECT_EQ(trimmed(t.row(17)),
                      std::string(22, ' ') + "Last disc controller error: No error");
        });
        s.key(0x0D);
        leave(s);
        EXPECT_EQ(s.run({}), 0);
    }
    static_assert(noisy_fat_sectors == 3);
}

// With FAT 1 full of noise, > walks a wrong chain; after Alt-A it walks the
// chain mshowfat gave on the intact volume, and the title row says FAT 2.
TEST_F(RescueTest, SecondCopyFollowsTheTrueChain) {
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "FAT 2" : "FAT 1");
        Scenario s;
        s.map_image_file(0, path("damaged.img"), true);
        open_file(s, "STORY.TXT");
        if (switched) s.extended(0x1E);
        std::vector<std::string> walked;
        for (size_t i = 0; i < story_chain_.size(); ++i) {
            s.checkpoint([&](Scenario& t) { walked.push_back(status_cluster(t)); });
            if (i + 1 < story_chain_.size()) s.key('>');
        }
        // The noise may end the chain early: Space answers an "End of file"
        // and is nothing to the hexadecimal pane.
        if (!switched) s.key(' ');
        s.checkpoint([&](Scenario& t) {
            EXPECT_EQ(t.text(0, 44, 5), switched ? "FAT 2" : "     ");
            EXPECT_EQ(t.text(0, 26, 18), std::string(18, ' '));
            EXPECT_EQ(t.text(0, 49, 16), std::string(16, ' '));
        });
        if (switched) {
            s.extended(0x3B).key(0x0D).key(0x0D).checkpoint([](Scenario& t) {
                EXPECT_EQ(trimmed(t.row(15)),
                          std::string(26, ' ') + "FAT copy 2 in use  FAT copies differ: 3 sectors");
            });
            s.key(0x0D);
            s.extended(0x1E).checkpoint([](Scenario& t) { EXPECT_EQ(t.text(0, 44, 5), "     "); });
        }
        leave(s);
        EXPECT_EQ(s.run({}), 0);
        std::vector<std::string> truth;
        for (unsigned c : story_chain_) truth.push_back(hex4(c));
        if (switched)
            EXPECT_EQ(walked, truth);
        else
            EXPECT_NE(walked, truth);
    }
}

// A volume with one FAT: the switch says so and changes nothing.
TEST_F(RescueTest, SingleCopyCannotSwitch) {
    Scenario s;
    s.map_image_file(0, path("single.img"), true);
    s.keys("A").extended(0x1E).checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(21)), "This disc has only one FAT copy");
        EXPECT_EQ(trimmed(t.row(22)), "please press a key");
    });
    s.key(0x0D).checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(21)), "");
        EXPECT_EQ(t.text(0, 44, 5), "     ");
    });
    leave(s);
    EXPECT_EQ(s.run({}), 0);
}

// The file rebuilt cluster by cluster from FAT 2, then T: Y cuts it to the
// size in its entry (cmp-identical to the original), a typed size needs a Y,
// and N leaves every byte.
TEST_F(RescueTest, RebuiltFileCutToSize) {
    const struct {
        const char* what;
        std::vector<std::string> answers;  // lines, then single keys after "|"
        long size;                         // -1: nothing cut, the file stays open
    } cases[] = {
        {"Y: the entry's size", {"y"}, 6073},
        {"typed size, confirmed", {"100", "|Y"}, 100},
        {"typed size, not confirmed", {"100", "|n"}, -1},
        {"bad answers asked again", {"6073x", "|k", "99999", "|k", "N"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rebuilt = path("rebuilt.txt");
        fs::remove(rebuilt);
        Scenario s;
        s.map_image_file(0, path("damaged.img"), true);
        open_file(s, "STORY.TXT");
        s.extended(0x1E);
        for (size_t i = 0; i < story_chain_.size(); ++i) {
            s.extended(0x32);
            if (i == 0) s.line(rebuilt);
            s.key('c');
            if (i + 1 < story_chain_.size()) s.key('>');
        }
        s.extended(0x32).checkpoint([&](Scenario& t) {
            EXPECT_NE(t.row(20).find("  (STORY.TXT: 6073 bytes)"), std::string::npos) << t.row(20);
            EXPECT_EQ(trimmed(t.row(22)),
                      "        X to close the file or Q to quit, T to cut to size and close");
        });
        s.key('t').checkpoint([](Scenario& t) {
            EXPECT_EQ(trimmed(t.row(21)),
                      "Cut the file to 6073 bytes (STORY.TXT)? Y, N or a size:");
        });
        for (const std::string& answer : c.answers) {
            if (answer[0] == '|')
                s.key(static_cast<uint8_t>(answer[1]));
            else
                s.line(answer);
        }
        // A cut file is closed, and the message row says so until a key; a
        // file left open is closed by X, and nothing more is asked.
        if (c.size >= 0) {
            const std::string closed =
                "closed: " + std::to_string(c.size) + " bytes - please press a key";
            s.checkpoint([closed](Scenario& t) {
                EXPECT_NE(t.row(22).find(closed), std::string::npos) << t.row(22);
            });
            s.key(' ');
        }
        if (c.size < 0) s.extended(0x32).key('x');
        leave(s);
        EXPECT_EQ(s.run({}), 0);
        const long expected = c.size < 0 ? 12 * 512 : c.size;
        ASSERT_EQ(static_cast<long>(fs::file_size(rebuilt)), expected);
        // Uncut, the bytes past 6,073 are the last cluster's slack.
        const std::string cmp = "cmp -n " + std::to_string(std::min(expected, 6073L)) + " " +
                                rebuilt + " " + path("STORY.TXT");
        EXPECT_EQ(test::run_command(cmp).status, 0) << cmp;
        if (c.size == 6073) {
            EXPECT_EQ(test::run_command("cmp " + rebuilt + " " + path("STORY.TXT")).status, 0);
        }
    }
}

// ?OTE.TXT finds the deleted entry and lands on its first cluster, which the
// status line names as the deleted file's; > and < follow the proposed chain
// and stop at its ends; the cluster after it, freed by mdel too, names no
// one. NOTE.TXT itself is gone.
TEST_F(RescueTest, DeletedFileByQuestionMark) {
    Scenario s;
    s.map_image_file(0, path("disc.img"), true);
    open_file(s, "?ote.txt");
    s.checkpoint([&](Scenario& t) {
        EXPECT_EQ(status_cluster(t), hex4(note_chain_[0]));
        EXPECT_NE((t.row(1) + t.row(2)).find("Filename: ?OTE    .TXT  (deleted)"),
                  std::string::npos);
    });
    // No chain in the FAT: > and < step along the proposed one.
    const struct {
        char key;
        size_t at;
    } steps[] = {{'>', 1}, {'>', 2}, {'>', 2}, {'<', 1}, {'<', 0}, {'<', 0}};
    for (const auto& step : steps)
        s.key(static_cast<uint8_t>(step.key)).checkpoint([&, step](Scenario& t) {
            EXPECT_EQ(status_cluster(t), hex4(note_chain_[step.at]));
        });
    s.extended(0x51).checkpoint([&](Scenario& t) {
        EXPECT_EQ(status_cluster(t), hex4(note_chain_[1]));
        EXPECT_NE((t.row(1) + t.row(2)).find("Filename: --------.---"), std::string::npos);
    });
    s.key(0x06).line("NOTE.TXT").checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(22)), "No such file!");
    });
    s.line("");
    leave(s);
    EXPECT_EQ(s.run({}), 0);
}

// Row 20 decodes the entry under the cursor on directory and FAT sectors,
// follows the cursor, and stays blank on other sectors.
TEST_F(RescueTest, Row20DecodesUnderTheCursor) {
    const std::string story_first = hex4(story_chain_[0]);
    const std::string note_first = hex4(note_chain_[0]);
    Scenario s;
    s.map_image_file(0, path("disc.img"), true);
    s.keys("A").checkpoint([](Scenario& t) { EXPECT_EQ(trimmed(t.row(20)), ""); });  // boot
    s.extended(0x26).line("#19").checkpoint([](Scenario& t) {  // the root directory
        EXPECT_EQ(trimmed(t.row(20)), "Volume label RESCUE");
    });
    // mcopy put STORY.TXT and NOTE.TXT in the slots the deleted G*.BIN left.
    const struct {
        int down;  // cursor rows down from the last position (two rows an entry)
        std::string text;
    } rows[] = {
        {2, "STORY.TXT  A  cluster " + story_first + "  6073 bytes  2026-12-24 12:34:56"},
        {3, "K1.TXT  A  cluster 0004  2 bytes  2026-12-24 12:34:56"},  // the entry's last row
        {1, "?OTE.TXT deleted  A  cluster " + note_first + "  1500 bytes  2026-12-24 12:34:56"},
        {4, "?3.BIN deleted  A  cluster 0008  1024 bytes  2026-12-24 12:34:56"},
        {4, "Unused entry (end of the directory)"},
    };
    for (const auto& r : rows) {
        for (int k = 0; k < r.down; ++k) s.extended(0x50);
        s.checkpoint([&](Scenario& t) { EXPECT_EQ(trimmed(t.row(20)), r.text); });
    }
    // The first FAT sector, two Right-Arrows a byte: STORY.TXT's first
    // entry, its last (cluster 16, byte 24) and the deleted NOTE.TXT's first
    // (cluster 17: the high digit of byte 25), freed by mdel.
    const struct {
        int right;
        std::string text;
    } fat_rows[] = {
        {0, "FAT entry of cluster 0000: FF0 reserved"},
        {6, "FAT entry of cluster 0002: 003 next cluster"},
        {42, "FAT entry of cluster 0010: FFF end of chain"},
        {1, "FAT entry of cluster 0010: FFF end of chain"},  // byte 24's low digit
        {1, "FAT entry of cluster 0011: 000 free"},
    };
    ASSERT_EQ(story_chain_.front(), 2u);
    ASSERT_EQ(story_chain_.back(), 16u);
    ASSERT_EQ(note_chain_.front(), 17u);
    s.extended(0x26).line("#1");
    for (const auto& r : fat_rows) {
        for (int k = 0; k < r.right; ++k) s.extended(0x4D);
        s.checkpoint([&](Scenario& t) { EXPECT_EQ(trimmed(t.row(20)), r.text); });
    }
    s.extended(0x26).line("#40").checkpoint(  // a data sector of STORY.TXT
        [](Scenario& t) { EXPECT_EQ(trimmed(t.row(20)), ""); });
    leave(s);
    EXPECT_EQ(s.run({}), 0);
}

// The dialogs that write row 20 clear the decoding under them first: the
// entry's date would otherwise show past their shorter text.
TEST_F(RescueTest, DialogsOnRow20ReplaceTheDecoding) {
    const std::string output = path("dialog.out");
    const struct {
        const char* what;
        uint8_t scan_code;
        std::string typed;  // a line before the check ("" for none)
        std::string shown;  // the start of row 20
    } cases[] = {
        {"search mask", 0x21, "x", "Current search mask value is: FF (#255)"},
        {"byte entry", 0x22, "", "Enter one byte at a time (precede by # for decimal)"},
        {"build a file", 0x32, output, "Output file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.map_image_file(0, path("disc.img"), true);
        s.keys("A").extended(0x26).line("#19").extended(0x50).extended(0x50);
        s.checkpoint(
            [](Scenario& t) { ASSERT_NE(t.row(20).find("2026-12-24"), std::string::npos); });
        s.extended(c.scan_code);
        if (!c.typed.empty()) s.line(c.typed);
        s.checkpoint([&c](Scenario& t) {
            EXPECT_EQ(t.row(20).rfind(c.shown, 0), 0u) << t.row(20);
            EXPECT_EQ(t.row(20).find("2026-12-24"), std::string::npos) << t.row(20);
        });
        s.key(0x0D).key(0x1B).key('q').key(0x1B);
        leave(s);
        EXPECT_EQ(s.run({}), 0);
    }
    fs::remove(output);
}

}  // namespace
