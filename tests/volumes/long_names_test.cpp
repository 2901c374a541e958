// Long names on a FAT32 volume that mkfs.fat made and mcopy filled with
// 10,000 files whose names take every length up to 255 characters (spaces,
// dots, lower case, accented letters): the long name collected for every
// file and directory equals the one mdir lists, and the status line shows
// it after the short name.
#include "fat/long_names.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "fat/directory.h"
#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "state/long_name.h"
#include "support/scenario.h"
#include "volume_fixture.h"

namespace test {
namespace {

// Mixed case in every name, so that each one needs a long name. Lengths run
// up to 210 bytes of UTF-8; one name of 255 characters lies in the root.
// mcopy refuses a few of the names ("No directory slots") when it runs out
// of numeric tails for a short name, so a few more are made than counted:
// the comparison is with what mdir lists.
const char fill[] = R"(set -e
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8
mkfs.fat -C -F 32 disc.img 262144 >/dev/null
mkdir tree
python3 - <<'END'
import os, random
random.seed(27)
letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_éüÅ"
for d in range(20):
    os.mkdir("tree/Folder %02d" % d)
for i in range(10300):
    size = 2 + i % 240
    name = "N%d x" % i + "".join(random.choice(letters) for _ in range(size))
    name = name.rstrip(" .")
    while len(name.encode()) > 210:
        name = name[:-1].rstrip(" .")
    open("tree/Folder %02d/%s" % (i % 20, name), "w").write("x" * (i % 7))
for name in ["Notes with spaces.txt", "dots.in.the.name.tar.gz", "Résumé été.doc",
             "A" + "b" * 253 + "z"]:
    open("tree/" + name[:255], "w").write("y")
END
mcopy -s -i disc.img tree/* :: 2>/dev/null || true
mdir -/ -b -a -i disc.img :: > listed.txt
)";

std::string utf8_of(const FileRecord& record) {
    const uint16_t* units = nullptr;
    const uint16_t count = long_name_units(record.long_name, units);
    char text[long_name_utf8_size];
    long_name_utf8(units, count, text);
    return text;
}

TEST(LongNames, EveryNameAgreesWithMdir) {
    VolumeFolder folder;
    const CommandRun made = folder.shell(fill);
    ASSERT_EQ(made.status, 0) << made.output;
    std::multiset<std::string> listed;
    std::istringstream lines(folder.shell("cat listed.txt").output);
    for (std::string path; std::getline(lines, path);) {
        if (path.empty()) continue;
        if (path.back() == '/') path.pop_back();
        listed.insert(path.substr(path.rfind('/') + 1));
    }
    ASSERT_GE(listed.size(), 10000u);

    Scenario s;
    s.map_image_file(0, folder.file("disc.img"));
    s.key('A').checkpoint([&](Scenario&) {
        std::multiset<std::string> collected;
        size_t without = 0;
        for (const FileRecord* r = disc.directory.file_records; r != nullptr; r = r->next) {
            if (r->long_name == 0) ++without;
            collected.insert(utf8_of(*r));
        }
        EXPECT_EQ(without, 0u);
        std::multiset<std::string> missing, extra;
        for (const std::string& name : listed)
            if (collected.count(name) == 0) missing.insert(name);
        for (const std::string& name : collected)
            if (listed.count(name) == 0) extra.insert(name);
        EXPECT_EQ(collected.size(), listed.size());
        EXPECT_TRUE(missing.empty()) << missing.size() << " disagree, first " << *missing.begin();
        EXPECT_TRUE(extra.empty()) << extra.size() << " disagree, first " << *extra.begin();
    });
    s.key(key_ctrl_f).line("NOTESW~1.TXT").checkpoint([](Scenario& s) {
        EXPECT_NE(s.row(2).find("Filename: NOTESW~1.TXT  Notes with spaces.txt"), std::string::npos)
            << s.row(2);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
