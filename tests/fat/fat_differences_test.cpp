// Which FAT entries differ between the copies (Alt-D): mkfs.fat and mcopy
// make a floppy with STORY.TXT, NOTE.TXT and DOCS, then python cuts
// STORY.TXT's chain short in FAT 1 and NOTE.TXT's in FAT 2, lengthens DOCS's
// in FAT 2, and marks a cluster no file holds bad in FAT 2 alone. The page names each file with the
// copy whose chain fits its size, lists the differing entries under their owners, pages through a
// long list and goes to the cluster of the line chosen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/disc_builder.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;
using test::Scenario;

const char build_script[] =
    "set -e\n"
    "export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null TZ=UTC\n"
    "mkfs.fat -C disc.img 1440 >/dev/null\n"
    "head -c 6073 /dev/urandom > STORY.TXT; head -c 1500 /dev/urandom > NOTE.TXT\n"
    "mcopy -i disc.img STORY.TXT NOTE.TXT ::\n"
    "mmd -i disc.img ::DOCS\n"
    "cp disc.img noisy.img\n"
    "cat > damage.py <<'END'\n"
    "import random, sys\n"
    "def put(f, copy, cluster, value):\n"
    "    at = 512 + copy * 9 * 512 + cluster * 3 // 2\n"
    "    f.seek(at); word = int.from_bytes(f.read(2), 'little')\n"
    "    word = (word & 0x000F) | (value << 4) if cluster & 1 else (word & 0xF000) | value\n"
    "    f.seek(at); f.write(word.to_bytes(2, 'little'))\n"
    "f = open(sys.argv[1], 'r+b')\n"
    "if sys.argv[2] == 'two':\n"
    "    put(f, 0, 4, 0xFFF); put(f, 1, 14, 0xFFF); put(f, 1, 100, 0xFF7)\n"
    "    put(f, 1, 17, 0x012)\n"
    "else:\n"
    "    random.seed(7); f.seek(512 + 9 * 512 + 30)\n"
    "    f.write(bytes(random.randrange(256) for _ in range(90)))\n"
    "END\n"
    "python3 damage.py disc.img two\n"
    "python3 damage.py noisy.img noise\n"
    "mshowfat -i disc.img ::STORY.TXT ::NOTE.TXT > chains\n";

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class FatDifferencesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-differences-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ + "/build.sh") << build_script;
        ASSERT_EQ(std::system(("cd " + folder_ + " && sh build.sh").c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }
    static std::string path(const std::string& name) { return folder_ + "/" + name; }
    static inline std::string folder_;
};

constexpr uint8_t alt_d = 0x20;

// Each file with the copy that agrees with its size, FAT 1 right for one
// and FAT 2 for the other; Return on a differing entry goes to its cluster.
TEST_F(FatDifferencesTest, TwoFilesEachRightInOneCopy) {
    Scenario s;
    s.map_image_file(0, path("disc.img"), true);
    s.keys("A").extended(alt_d).checkpoint([](Scenario& t) {
        EXPECT_EQ(trimmed(t.row(0)), "FAT COPY DIFFERENCES: 4 clusters  (page 1 of 1)");
        const char* lines[] = {
            "STORY.TXT: FAT 2 agrees with its size (12 clusters), FAT 1 does not (3)",
            "  0004  FAT 1: FFF STORY.TXT    FAT 2: 005 STORY.TXT",
            "NOTE.TXT: FAT 1 agrees with its size (3 clusters), FAT 2 does not (1)",
            "  000E  FAT 1: 00F NOTE.TXT     FAT 2: FFF NOTE.TXT",
            "DOCS <DIR>: 1 cluster in FAT 1, 2 in FAT 2",
            "  0011  FAT 1: FFF DOCS         FAT 2: 012 DOCS",
            "In no file's chain in any copy:",
            "  0064  FAT 1: 000 -            FAT 2: FF7 -",
            "",
        };
        for (int n = 0; n < 9; ++n) EXPECT_EQ(trimmed(t.row(2 + n)), lines[n]) << n;
        EXPECT_EQ(t.attribute(2, 0), 0x71);  // the bar on the first line
    });
    s.extended(0x50).extended(0x50).extended(0x50).checkpoint(
        [](Scenario& t) { EXPECT_EQ(t.attribute(5, 0), 0x71); });
    s.key(0x0D).checkpoint([](Scenario& t) {
        EXPECT_NE(t.row(1).find("Cluster: 000E"), std::string::npos) << t.row(1);
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

// Noise over FAT 2 makes a list longer than a page: PgDn turns to the next,
// PgUp back; Esc leaves the editor where it was.
TEST_F(FatDifferencesTest, LongListPagesAndEscLeaves) {
    Scenario s;
    s.map_image_file(0, path("noisy.img"), true);
    s.keys("A").extended(alt_d).checkpoint([](Scenario& t) {
        EXPECT_NE(t.row(0).find("(page 1 of "), std::string::npos) << t.row(0);
        EXPECT_EQ(t.row(0).find("(page 1 of 1)"), std::string::npos) << t.row(0);
    });
    s.extended(0x51).checkpoint([](Scenario& t) {
        EXPECT_NE(t.row(0).find("(page 2 of "), std::string::npos) << t.row(0);
        EXPECT_EQ(t.attribute(2, 0), 0x71);
    });
    s.extended(0x49).checkpoint([](Scenario& t) {
        EXPECT_NE(t.row(0).find("(page 1 of "), std::string::npos) << t.row(0);
    });
    s.key(0x1B).checkpoint([](Scenario& t) {
        EXPECT_EQ(t.text(1, 0, 8), "Drive: A");
        EXPECT_NE(t.row(1).find("Logical sector: 0000"), std::string::npos) << t.row(1);
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

// Copies that agree, and a disc with one copy, are told on the message rows.
TEST(FatDifferences, NothingToList) {
    for (const bool one_copy : {false, true}) {
        SCOPED_TRACE(one_copy ? "one copy" : "copies agree");
        test::DiscLayout layout;
        if (one_copy) layout.fat_count = 1;
        Scenario s;
        s.map_memory_drive(0, test::DiscBuilder(layout).build());
        s.keys("A").extended(alt_d).checkpoint([&](Scenario& t) {
            EXPECT_EQ(trimmed(t.row(21)),
                      one_copy ? "This disc has only one FAT copy" : "The FAT copies agree");
        });
        s.key(' ').key(0x1B).key(0x0D);
        EXPECT_EQ(s.run({}), 0);
    }
}

}  // namespace
