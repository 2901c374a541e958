// Long names on a FAT32 volume that mkfs.fat made and mcopy filled with
// 10,000 files whose names take every length up to 255 characters (spaces,
// dots, lower case, accented letters): the long name collected for every
// file and directory equals the one mdir lists (and sleuthkit's fls), and
// the status line shows it after the short name.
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

// The volume (bench/make-long-name-volume, the benchmarks' worst case) and
// what mdir and fls list of it.
const char fill[] = R"(set -e
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8
bash ")" MORVANE_SOURCE_DIR R"(/bench/make-long-name-volume" disc.img
mdir -/ -b -a -i disc.img :: > listed.txt
if command -v fls >/dev/null; then fls -r -p -f fat32 disc.img > fls.txt; fi
)";

// The leaf names sleuthkit's fls lists: "r/r 44:\tFolder 00/Name", its own
// entries ($MBR, $FAT1, $OrphanFiles ...) and deleted ones ("r/r * 12:")
// left out.
std::multiset<std::string> fls_names(const std::string& listing) {
    std::multiset<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find(" * ") < tab) continue;
        const std::string path = line.substr(tab + 1);
        const std::string leaf = path.substr(path.rfind('/') + 1);
        if (leaf.empty() || leaf[0] == '$') continue;
        names.insert(leaf);
    }
    return names;
}

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        const bool starts = (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80;
        if (starts && seen++ == count) break;
    }
    return text.substr(0, at);
}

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
    // sleuthkit (where it is installed) agrees with mdir on every name of up
    // to 195 characters (15 slots), and cuts most longer ones short (to 195,
    // 208 or 247 characters). mdir is right: the slots hold the whole name,
    // as mcopy was given it.
    const std::string fls = folder.shell("cat fls.txt 2>/dev/null").output;
    if (!fls.empty()) {
        const std::multiset<std::string> cut = fls_names(fls);
        EXPECT_EQ(cut.size(), listed.size());
        size_t disagreements = 0;
        for (const std::string& name : cut) {
            const auto at = listed.lower_bound(name);
            // Each name fls gives begins one that mdir lists.
            if (at == listed.end() || at->compare(0, name.size(), name) != 0) ++disagreements;
        }
        for (const std::string& name : listed)
            if (first_characters(name, 195) == name && cut.count(name) != listed.count(name))
                ++disagreements;
        EXPECT_EQ(disagreements, 0u);
    }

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

// Row 20 on a slot of a run that crosses from root directory sector 19 into
// sector 20 (mcopy put CHARLI~1.TXT's five slots in entries 12 to 16, its
// short entry in 17): the owner is named from either side.
TEST(LongNames, RowTwentyFollowsARunIntoTheNextSector) {
    VolumeFolder folder;
    const CommandRun made = folder.shell(R"(set -e
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
mkfs.fat -C disc.img 1440 >/dev/null
for n in Alpha Bravo Charlie; do touch "$n long file name padded out to five long-name slots.txt"; done
mcopy -i disc.img Alpha* Bravo* Charlie* ::
)");
    ASSERT_EQ(made.status, 0) << made.output;
    Scenario s;
    s.map_image_file(0, folder.file("disc.img"));
    s.key('A').extended(0x26).line("#19").extended(0x47);  // the second half of sector 19
    for (int row = 0; row < 8; ++row) s.extended(0x50);    // entry 12
    s.checkpoint([](Scenario& t) {
        EXPECT_EQ(
            t.row(20).rfind("long name 5 of 5 \"slots.txt\"  checksum 58  of CHARLI~1.TXT", 0), 0u)
            << t.row(20);
    });
    s.extended(0x26).line("#20").checkpoint([](Scenario& t) {  // entry 0: part 1
        EXPECT_EQ(
            t.row(20).rfind("long name 1 of 5 \"Charlie long \"  checksum 58  of CHARLI~1.TXT", 0),
            0u)
            << t.row(20);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
