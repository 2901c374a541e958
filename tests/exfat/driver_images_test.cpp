// Volumes made by mkfs.exfat of 512 and 4,096-byte sectors, small and large
// clusters, filled through the real driver (deep directories, long and
// Unicode names, two files fragmented by interleaved appends, a contiguous
// one, an empty one, a deletion, a deletion whose clusters a later file
// took): fsck.exfat finds nothing wrong, sleuthkit lists what was written
// with its bytes, and its owner of every cluster agrees with the bitmap and
// the chains read here, and with ifind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exfat_fixture.h"
#include "support/host_command.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

// The tree written on every volume; `cluster` bytes a cluster sets the
// sizes, so that the fragmented files span several clusters each.
ExfatTree sample_tree(uint32_t cluster) {
    ExfatTree tree;
    std::string deep;
    for (const char* level : {"Deep", "er", "and", "deeper", "still", "down", "here", "last"}) {
        deep += (deep.empty() ? "" : "/") + std::string(level);
        tree.directory(deep);
    }
    tree.file(deep + "/bottom.txt", "at the bottom\n");
    tree.directory("Photos").directory("Gone").directory("Trash");
    tree.file("Photos/Ünïcödé naïve 日本語 ✓.txt", random_bytes(cluster + 7, 1))
        .file("Photos/\xF0\x9F\x93\xB7 camera.jpg", random_bytes(3 * cluster, 2))
        .file(std::string(255, 'L'), "the longest name\n")
        .file("Photos/Mixed Case.JPG", random_bytes(100, 3));
    tree.interleaved("Photos/first.bin", random_bytes(6 * cluster + 1, 4), "Photos/second.bin",
                     random_bytes(5 * cluster, 5), cluster);
    tree.file("contiguous.bin", random_bytes(20 * cluster, 6)).file("empty.txt", "");
    tree.file("Gone/old.bin", random_bytes(4 * cluster, 7)).remove("Gone/old.bin");
    tree.file("reused.bin", random_bytes(4 * cluster, 8));
    tree.file("Trash/deleted.txt", random_bytes(2 * cluster, 9)).remove("Trash/deleted.txt");
    return tree;
}

struct Format {
    const char* name;
    ExfatFormat format;
};

const Format formats[] = {
    {"Sectors512Clusters4K", {512, 4096, 64ull << 20}},
    {"Sectors512Clusters32K", {512, 32768, 96ull << 20}},
    {"Sectors4096Clusters4K", {4096, 4096, 64ull << 20}},
    {"Sectors4096Clusters128K", {4096, 131072, 128ull << 20}},
};

class DriverImages : public ::testing::TestWithParam<Format> {};

TEST_P(DriverImages, JudgesAgreeWithWhatWasWritten) {
    SKIP_WITHOUT_EXFAT_DRIVER();
    const ExfatFormat& format = GetParam().format;
    ScratchDirectory folder("exfat");
    const std::string image = folder.file("volume.img");
    const ExfatTree tree = sample_tree(format.cluster_bytes);
    ASSERT_EQ(make_exfat_image(image, format, tree.writer()), "");

    const FsckVerdict fsck = fsck_exfat(image);
    EXPECT_TRUE(fsck.clean()) << fsck.output;
    expect_sleuthkit_sees(image, tree);

    ExfatVolume volume(image);
    ASSERT_TRUE(volume.ok()) << volume.error();
    const ExfatBoot& boot = volume.boot();
    EXPECT_EQ(boot.sector_bytes, format.sector_bytes);
    EXPECT_EQ(boot.cluster_bytes(), format.cluster_bytes);

    // Every cluster sleuthkit gives an owner is in use in the bitmap and
    // the other way round; each file's clusters are the ones its chain or
    // run holds, as many as its length needs.
    const ClusterOwners owners = sleuthkit_cluster_owners(image, boot);
    EXPECT_TRUE(owners.claimed_twice.empty());
    size_t disagreements = 0;
    for (uint32_t cluster = 2; cluster < boot.cluster_count + 2; ++cluster)
        if (volume.allocated(cluster) != (owners.owner.count(cluster) == 1)) ++disagreements;
    EXPECT_EQ(disagreements, 0u);
    for (const auto& [path, bytes] : tree.files()) {
        ExfatEntrySet set;
        ASSERT_TRUE(volume.find(path, set)) << path;
        EXPECT_EQ(volume.computed_set_checksum(set), set.set_checksum) << path;
        const std::vector<uint32_t> clusters = volume.clusters_of(set);
        EXPECT_EQ(clusters.size(),
                  (bytes.size() + boot.cluster_bytes() - 1) / boot.cluster_bytes());
        for (const uint32_t cluster : clusters) EXPECT_EQ(owners.owner.at(cluster), path);
        EXPECT_EQ(volume.bytes_of(set), bytes) << path;
    }

    // The driver writes a contiguous file as a run without a FAT chain, and
    // chains the two it grew together, which interleave.
    ExfatEntrySet contiguous, first, second;
    ASSERT_TRUE(volume.find("contiguous.bin", contiguous));
    ASSERT_TRUE(volume.find("Photos/first.bin", first));
    ASSERT_TRUE(volume.find("Photos/second.bin", second));
    EXPECT_TRUE(contiguous.no_fat_chain);
    EXPECT_FALSE(first.no_fat_chain);
    EXPECT_FALSE(second.no_fat_chain);
    const std::vector<uint32_t> fragmented = volume.clusters_of(first);
    size_t runs = fragmented.empty() ? 0 : 1;
    for (size_t i = 1; i < fragmented.size(); ++i) runs += fragmented[i] != fragmented[i - 1] + 1;
    EXPECT_GE(runs, 3u);

    // The file deleted in Gone gave its clusters to the next file made.
    ExfatEntrySet old_set, reused;
    ASSERT_TRUE(volume.find("Gone/old.bin", old_set));
    ASSERT_TRUE(volume.find("reused.bin", reused));
    EXPECT_FALSE(old_set.in_use);
    EXPECT_EQ(old_set.first_cluster, reused.first_cluster);

    // ifind names the same owner as istat for a sample of clusters.
    std::map<std::string, uint64_t> inode_of = {{"/", 2}};
    for (const SleuthEntry& entry : sleuthkit_entries(image))
        if (!entry.deleted) inode_of[entry.path] = entry.inode;
    size_t sampled = 0;
    for (auto at = owners.owner.begin(); at != owners.owner.end(); std::advance(at, 1), ++sampled) {
        if (sampled % 7 != 0) continue;
        EXPECT_EQ(sleuthkit_sector_owner(image, boot.sector_of(at->first)), inode_of[at->second])
            << "cluster " << at->first << " of " << at->second;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DriverImages, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a mount or a loop device of process `pid`'s work folders is left.
bool left_by(pid_t pid) {
    const std::string mine = "/tmp/morvane-exfat-work-" + std::to_string(pid) + "-";
    std::ostringstream mounts;
    mounts << std::ifstream("/proc/self/mounts").rdbuf();
    return mounts.str().find(mine) != std::string::npos ||
           command_output("losetup -a").find(mine) != std::string::npos;
}

TEST(DriverImages, EveryPathUnmountsAndDetaches) {
    SKIP_WITHOUT_EXFAT_DRIVER();
    ScratchDirectory folder("exfat");
    const std::string image = folder.file("volume.img");
    // A writer that fails, one that throws, and one that ends the process
    // with SIGTERM: each leaves the image where it was and nothing attached.
    EXPECT_EQ(make_exfat_image(image, {}, [](const std::string&) { return "refused"; }), "refused");
    EXPECT_FALSE(left_by(getpid()));
    EXPECT_NE(write_through_driver(
                  image, 512,
                  [](const std::string&) -> std::string { throw std::runtime_error("thrown"); }),
              "");
    EXPECT_FALSE(left_by(getpid()));
    // The child's writer raises SIGTERM once the volume is mounted. A child
    // that could not mount it at all (the machine's loop devices busy with
    // another program's) says why and exits 3: that run tests nothing, and
    // is made again.
    pid_t child = 0;
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        child = fork();
        if (child == 0) {
            const std::string failed =
                write_through_driver(image, 512, [](const std::string& root) {
                    std::ofstream(root + "/half.txt") << "half";
                    raise(SIGTERM);
                    return std::string();
                });
            std::fprintf(stderr, "not mounted: %s\n", failed.c_str());
            _exit(3);
        }
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 3) break;
        EXPECT_FALSE(left_by(child));
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The killed run's image stays in its work folder; the next run removes
    // that folder and detaches what the handler could not.
    EXPECT_EQ(make_exfat_image(image, {}, [](const std::string&) { return ""; }), "");
    EXPECT_FALSE(left_by(getpid()));
    EXPECT_FALSE(left_by(child));
    EXPECT_TRUE(fsck_exfat(image).clean());
}

}  // namespace
}  // namespace test
