// The volume of 10,000 files in deep folders, fragmented and contiguous,
// made through the driver once and kept in the build folder: fsck.exfat
// finds it clean, sleuthkit lists every file written, and the owner it
// gives every allocated cluster is the file whose chain or run holds it,
// with no cluster in use that it does not name.
#include <gtest/gtest.h>

#include "exfat_fixture.h"

namespace test {
namespace {

TEST(ManyFiles, SleuthkitNamesTheOwnerOfEveryCluster) {
    SKIP_WITHOUT_EXFAT_DRIVER();
    ExfatTree tree;
    std::string error;
    const std::string image = many_files_image(tree, error);
    ASSERT_EQ(error, "");
    const FsckVerdict fsck = fsck_exfat(image);
    EXPECT_TRUE(fsck.clean()) << fsck.output;

    const std::vector<SleuthEntry> entries = sleuthkit_entries(image);
    std::set<std::string> written(tree.directories());
    for (const auto& [path, bytes] : tree.files()) written.insert(path);
    EXPECT_EQ(listed_paths(entries, false), written);
    EXPECT_EQ(listed_paths(entries, true), std::set<std::string>{"Rescue/lost.jpg"});

    ExfatVolume volume(image);
    ASSERT_TRUE(volume.ok()) << volume.error();
    const ClusterOwners owners = sleuthkit_cluster_owners(image, volume.boot());
    EXPECT_TRUE(owners.claimed_twice.empty());
    size_t disagreements = 0, fragmented = 0, wrong_bytes = 0;
    for (uint32_t cluster = 2; cluster < volume.boot().cluster_count + 2; ++cluster)
        if (volume.allocated(cluster) != (owners.owner.count(cluster) == 1)) ++disagreements;
    std::map<std::string, uint64_t> inode_of;
    for (const SleuthEntry& entry : entries)
        if (!entry.deleted) inode_of[entry.path] = entry.inode;
    // Each folder read once, its files checked against what was written.
    size_t sample = 0, found = 0;
    std::set<std::string> folders(tree.directories());
    folders.insert("");
    for (const std::string& folder : folders) {
        for (const ExfatEntrySet& set : volume.entry_sets(folder)) {
            const std::string path = (folder.empty() ? "" : folder + "/") + set.name_utf8;
            const auto written = tree.files().find(path);
            if (!set.in_use || written == tree.files().end()) continue;
            ++found;
            fragmented += !set.no_fat_chain && set.first_cluster != 0;
            for (const uint32_t cluster : volume.clusters_of(set)) {
                const auto owner = owners.owner.find(cluster);
                disagreements += owner == owners.owner.end() || owner->second != path;
            }
            wrong_bytes += volume.bytes_of(set) != written->second;
            if (sample++ % 100 == 0) {
                EXPECT_EQ(sleuthkit_bytes(image, inode_of[path]), written->second) << path;
            }
        }
    }
    EXPECT_EQ(found, tree.files().size());
    EXPECT_EQ(disagreements, 0u);
    EXPECT_EQ(wrong_bytes, 0u);
    EXPECT_GE(fragmented, 900u);
    // ifind agrees with istat on a sample of the clusters.
    inode_of["/"] = 2;
    size_t nth = 0;
    for (const auto& [cluster, path] : owners.owner) {
        if (nth++ % 1000 != 0) continue;
        EXPECT_EQ(sleuthkit_sector_owner(image, volume.boot().sector_of(cluster)), inode_of[path])
            << "cluster " << cluster << " of " << path;
    }

    // The deleted fragmented file's chain still holds its bytes.
    ExfatEntrySet lost;
    ASSERT_TRUE(volume.find("Rescue/lost.jpg", lost));
    EXPECT_FALSE(lost.in_use);
    EXPECT_EQ(volume.bytes_of(lost), tree.removed().at("Rescue/lost.jpg"));
    for (const SleuthEntry& entry : entries) {
        if (entry.deleted) {
            EXPECT_EQ(sleuthkit_bytes(image, entry.inode), volume.bytes_of(lost));
        }
    }
}

}  // namespace
}  // namespace test
