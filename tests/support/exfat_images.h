// exFAT volumes made by mkfs.exfat and filled through the real driver: the
// image on a loop device (losetup, of the sector size asked for), mounted
// with mount.exfat-fuse, written, unmounted (the driver's process waited
// for) and detached in every path: returns, exceptions, SIGINT/SIGTERM/
// SIGHUP (a handler lazily unmounts and detaches), and a killed run (the
// next one detaches the loops whose image lies in the work folder of a
// process gone). Needs root and /dev/fuse; tests that use it run serially.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test {

struct ExfatFormat {
    uint32_t sector_bytes = 512;    // 512 to 4,096: the loop device's logical block
    uint32_t cluster_bytes = 4096;  // mkfs.exfat -c
    uint64_t volume_bytes = 64ull << 20;
};

// Why volumes cannot be made here, or "" when they can.
std::string exfat_driver_missing();

// Writes to the volume mounted at `root`; returns "" or what failed.
using ExfatWriter = std::function<std::string(const std::string& root)>;

// Makes `image` (replacing it) with mkfs.exfat and runs `writer` on it
// through the driver. Returns "" or what failed.
std::string make_exfat_image(const std::string& image, const ExfatFormat& format,
                             const ExfatWriter& writer);
// Mounts the exFAT volume `image` (of `sector_bytes` sectors) and runs `writer`.
std::string write_through_driver(const std::string& image, uint32_t sector_bytes,
                                 const ExfatWriter& writer);

// `bytes` random bytes, the same for the same seed.
std::string random_bytes(size_t bytes, uint32_t seed);

// What a test puts on a volume, in order, and what it should then hold.
// Paths use '/' and no leading one. The driver clears a deleted file's FAT
// chain and gives its entry slots to the next file made in its directory,
// so a deletion meant to stay visible comes after that directory's last
// new file.
class ExfatTree {
  public:
    ExfatTree& directory(const std::string& path);
    ExfatTree& file(const std::string& path, std::string bytes);
    // Two files grown together, `chunk` bytes of each in turn (each write
    // its own request to the driver), so that their clusters interleave.
    ExfatTree& interleaved(const std::string& first, std::string first_bytes,
                           const std::string& second, std::string second_bytes, size_t chunk);
    ExfatTree& remove(const std::string& path);
    // Deleted after the driver is done, as other drivers delete: the entry
    // set marked deleted and the bitmap cleared, the FAT chain kept.
    ExfatTree& remove_keeping_chain(const std::string& path);

    const std::map<std::string, std::string>& files() const { return files_; }
    const std::map<std::string, std::string>& removed() const { return removed_; }
    const std::set<std::string>& directories() const { return directories_; }
    const std::vector<std::string>& removed_keeping_chain() const { return kept_chains_; }
    // The steps, through the volume mounted at `root`.
    std::string write(const std::string& root) const;
    ExfatWriter writer() const {
        return [this](const std::string& root) { return write(root); };
    }

  private:
    enum class Kind { directory, file, interleaved, remove };
    struct Step {
        Kind kind;
        std::string path, other;
        size_t chunk = 0;
    };
    std::vector<Step> steps_;
    std::map<std::string, std::string> files_, removed_, written_;
    std::set<std::string> directories_;
    std::vector<std::string> kept_chains_;
};

// Makes `image` holding `tree`: its steps through the driver, then its
// deletions that keep the chain. Returns "" or what failed.
std::string make_exfat_image(const std::string& image, const ExfatFormat& format,
                             const ExfatTree& tree);

// A tree of `files` files (about a tenth of them fragmented by pairs, the
// rest contiguous, some empty; long, Unicode names) in 20 folders with
// chains of subfolders up to 8 deep, for clusters of `cluster` bytes; and
// Rescue/lost.jpg, fragmented, deleted keeping its chain.
ExfatTree many_files_tree(size_t files, uint32_t cluster);

// The image `name` made from `tree` once into the build folder's exfat/
// and kept there (delete it to make it again); its path, or "" with
// `error` set.
std::string cached_exfat_image(const std::string& name, const ExfatFormat& format,
                               const ExfatTree& tree, std::string& error);

// The volume of 10,000 files the tests share (512-byte sectors, 4 KB
// clusters, 256 MB), cached; `tree` is set to what it holds.
std::string many_files_image(ExfatTree& tree, std::string& error);

}  // namespace test
