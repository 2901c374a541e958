// The editor against sleuthkit on the 10,000-file volume the driver made,
// opened as a user opens it (the image mapped read-only, drive A chosen):
// the owner the editor names for every cluster is the one istat gives it,
// no cluster the bitmap says is free has a live owner, and Rescue/lost.jpg,
// deleted with its fragmented chain kept, is found by ?NAME and rebuilt
// with build a file to the bytes it held before its deletion.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exfat_fixture.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "fat/long_names.h"
#include "platform/code_page.h"
#include "state/disc_state.h"
#include "state/long_name.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"
#include "view/status_line.h"

namespace test {
namespace {

constexpr char lost_path[] = "Rescue/lost.jpg";
constexpr char deleted_mark[] = "  (deleted)";

// What sleuthkit calls the owners that are no file, what the editor calls
// them, and the editor's record of each (the root's chain has none).
struct Table {
    const char* sleuthkit;
    const char* editor;
    const FileRecord* (*record)();
};
constexpr Table tables[] = {
    {"/", "(root directory)", nullptr},
    {"$ALLOC_BITMAP", "(allocation bitmap)", exfat_bitmap_record},
    {"$UPCASE_TABLE", "(up-case table)", exfat_upcase_record},
};

const Table* table_of(const std::string& path) {
    for (const Table& table : tables)
        if (path == table.sleuthkit) return &table;
    return nullptr;
}

std::string leaf_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The owner sleuthkit gives a path, in the editor's words.
std::string sleuthkit_name(const std::string& path) {
    const Table* table = table_of(path);
    return table != nullptr ? table->editor : leaf_of(path);
}

std::string long_name_of(const FileRecord& record) {
    const uint16_t* units = nullptr;
    const uint16_t count = long_name_units(record.long_name, units);
    char text[long_name_utf8_size];
    long_name_utf8(units, count, text);
    return text;
}

// The owner the editor names for a cluster, as its status line does: the
// live file's (or table's) name, the root's chain, a deleted file with its
// mark, "(free)" where its bitmap says so, "" for none.
std::string editor_name(uint32_t cluster) {
    if (const FileRecord* live = live_owner(cluster)) return long_name_of(*live);
    if (is_directory_cluster(cluster)) return "(root directory)";
    if (const FileRecord* deleted = cluster_owner(cluster))
        return long_name_of(*deleted) + deleted_mark;
    return exfat_cluster_in_use(cluster) ? "" : "(free)";
}

// UTF-8 text as the screen shows it, in code page 437.
std::string cp437_of(const std::string& text) {
    std::string codes;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<uint8_t>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && at + k < text.size(); ++k)
            character = character << 6 | (static_cast<uint8_t>(text[at + k]) & 0x3F);
        codes += static_cast<char>(cp437_code_of(character));
        at += length;
    }
    return codes;
}

// The owner on row 2 of the status line at `cluster`, the directory mark
// left out; true when it is `expected` or `expected` cut with "...".
bool status_line_names(Scenario& s, uint32_t cluster, const std::string& expected) {
    go_to_cluster(cluster);
    draw_status_line();
    std::string row = s.row(2);
    const size_t label = row.find("Filename: ");
    if (label == std::string::npos) return false;
    row = row.substr(label + 10);
    row.erase(row.find_last_not_of(' ') + 1);
    if (row.size() > 7 && row.compare(row.size() - 7, 7, "  <DIR>") == 0)
        row.resize(row.size() - 7);
    const std::string shown = cp437_of(expected);
    if (row.size() > 3 && row.compare(row.size() - 3, 3, "...") == 0)
        return shown.size() > row.size() - 3 &&
               shown.compare(0, row.size() - 3, row, 0, row.size() - 3) == 0;
    return row == shown;
}

// Disagreements, counted, the first 20 kept to be printed.
struct Disagreements {
    size_t count = 0;
    std::string first;
    void note(uint32_t cluster, const std::string& what) {
        if (count++ < 20) first += "\n  cluster " + std::to_string(cluster) + ": " + what;
    }
};

// The clusters sleuthkit gives the deleted file at `path`, by istat.
std::set<uint32_t> sleuthkit_deleted_clusters(const std::string& image, const ExfatBoot& boot,
                                              const std::string& path) {
    std::set<uint32_t> clusters;
    for (const SleuthEntry& entry : sleuthkit_entries(image))
        if (entry.deleted && entry.path == path)
            for (const uint64_t sector : sleuthkit_sectors(image, entry.inode))
                clusters.insert(boot.cluster_of(sector));
    return clusters;
}

class EditorVsSleuthkit : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_EXFAT_DRIVER();
        std::string error;
        image_ = many_files_image(tree_, error);
        ASSERT_EQ(error, "");
        volume_.emplace(image_);
        ASSERT_TRUE(volume_->ok()) << volume_->error();
        ASSERT_TRUE(volume_->find(lost_path, lost_));
        ASSERT_FALSE(lost_.in_use);
        lost_chain_ = volume_->clusters_of(lost_);
    }

    ExfatTree tree_;
    std::string image_;
    std::optional<ExfatVolume> volume_;
    ExfatEntrySet lost_;
    std::vector<uint32_t> lost_chain_;
};

TEST_F(EditorVsSleuthkit, EveryClusterNamesSleuthkitsOwner) {
    const ExfatBoot& boot = volume_->boot();
    const ClusterOwners owners = sleuthkit_cluster_owners(image_, boot);
    ASSERT_TRUE(owners.claimed_twice.empty());
    ASSERT_GT(owners.owner.size(), tree_.files().size());
    const std::set<uint32_t> lost_clusters = sleuthkit_deleted_clusters(image_, boot, lost_path);
    EXPECT_EQ(lost_clusters, std::set<uint32_t>(lost_chain_.begin(), lost_chain_.end()));

    Scenario s;
    s.map_image_file(0, image_, true);
    s.key('A').checkpoint([&](Scenario& t) {
        ASSERT_EQ(disc.fat.kind, VolumeKind::exfat);
        EXPECT_EQ(disc.directory.file_count, tree_.files().size());
        EXPECT_EQ(disc.directory.directory_count, tree_.directories().size());
        Disagreements found;
        // One editor record for each path sleuthkit names, and the reverse:
        // a name shared by files in two folders is no agreement.
        std::map<std::string, const FileRecord*> record_of;
        std::map<const FileRecord*, std::string> path_of;
        size_t shown = 0;
        for (uint32_t cluster = 2; cluster < boot.cluster_count + 2; ++cluster) {
            const auto owner = owners.owner.find(cluster);
            std::string expected = "(free)";
            if (owner != owners.owner.end())
                expected = sleuthkit_name(owner->second);
            else if (lost_clusters.count(cluster) != 0)
                expected = leaf_of(lost_path) + deleted_mark;
            else if (volume_->allocated(cluster))
                expected = "";  // in use, yet no file holds it
            const std::string named = editor_name(cluster);
            if (named != expected)
                found.note(cluster,
                           "the editor names \"" + named + "\", sleuthkit \"" + expected + "\"");
            if (exfat_cluster_in_use(cluster) != volume_->allocated(cluster))
                found.note(cluster, "the editor's bitmap disagrees");
            const FileRecord* record = live_owner(cluster);
            if (owner != owners.owner.end() && record != nullptr) {
                const std::string& path = owner->second;
                const std::string& held = path_of.emplace(record, path).first->second;
                if (record_of.emplace(path, record).first->second != record)
                    found.note(cluster, path + " is split between two of the editor's records");
                if (held != path)
                    found.note(cluster,
                               "one of the editor's records holds " + path + " and " + held);
                const Table* table = table_of(path);
                if (table != nullptr && table->record != nullptr && record != table->record())
                    found.note(cluster, path + " is not the editor's own record of it");
            }
            // The status line itself, on a sample and on every deleted cluster.
            if ((cluster % 61 == 0 || lost_clusters.count(cluster) != 0) && !expected.empty()) {
                ++shown;
                if (!status_line_names(t, cluster, expected))
                    found.note(cluster, "the status line shows " + t.row(2));
            }
        }
        EXPECT_GT(shown, 500u);
        EXPECT_EQ(found.count, 0u) << found.count << " disagreements, the first:" << found.first;
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

// Found by ?NAME in its folder, then each cluster of its kept chain (the
// FAT entries the editor reads) appended with C and the file cut to its
// valid data length with T.
TEST_F(EditorVsSleuthkit, DeletedFragmentedFileRebuiltToItsBytes) {
    ASSERT_GE(lost_chain_.size(), 2u);
    size_t runs = 1;
    for (size_t k = 1; k < lost_chain_.size(); ++k)
        runs += lost_chain_[k] != lost_chain_[k - 1] + 1;
    ASSERT_GE(runs, 3u) << "Rescue/lost.jpg is not fragmented";
    const std::string& before = tree_.removed().at(lost_path);

    ScratchDirectory scratch("exfat-rescue");
    const std::string rebuilt = scratch.file("lost.jpg");
    Scenario s;
    s.map_image_file(0, image_, true);
    s.key('A').key(0x06).line("Rescue\\?LOST.JPG").checkpoint([&](Scenario& t) {
        EXPECT_EQ(disc.position.cluster, lost_chain_[0]);
        EXPECT_NE(t.row(2).find("Filename: lost.jpg  (deleted)"), std::string::npos) << t.row(2);
        // The links the user follows: the chain the driver left in the FAT.
        for (size_t k = 1; k < lost_chain_.size(); ++k)
            EXPECT_EQ(fat_entry(lost_chain_[k - 1]), lost_chain_[k]);
    });
    s.extended(0x32).line(rebuilt).key('c');
    for (size_t k = 1; k < lost_chain_.size(); ++k) {
        char cluster[16];
        std::snprintf(cluster, sizeof cluster, "%X", static_cast<unsigned>(lost_chain_[k]));
        s.extended(0x2E).line(cluster).extended(0x32).key('c');
    }
    s.extended(0x32).key('t').checkpoint([&](Scenario& t) {
        EXPECT_EQ(t.row(21).rfind("Cut the file to " + std::to_string(before.size()) +
                                      " bytes (lost.jpg)? Y, N or a size:",
                                  0),
                  0u)
            << t.row(21);
    });
    s.line("y").checkpoint([&](Scenario& t) {
        EXPECT_NE(t.screen().find("closed: " + std::to_string(before.size()) + " bytes"),
                  std::string::npos)
            << t.screen();
    });
    s.key(' ').key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
    std::ifstream in(rebuilt, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.size(), before.size());
    EXPECT_TRUE(bytes == before) << "the rebuilt file differs from the one deleted";
}

}  // namespace
}  // namespace test
