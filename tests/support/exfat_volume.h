// A small reader and editor of exFAT images for the tests: the boot region
// with its checksum, the FAT, the allocation bitmap and the entry sets of a
// directory, and the edits that make the layouts no driver makes (a second
// FAT, a damaged main boot region, a deletion that keeps the FAT chain, a
// wrong set checksum). Independent of the editor's own reading, so that the
// two can be held against each other and against the outside tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The fields of an exFAT boot sector, in sectors and clusters.
struct ExfatBoot {
    uint64_t volume_sectors = 0;
    uint32_t sector_bytes = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t fat_offset = 0;
    uint32_t fat_length = 0;
    uint32_t heap_offset = 0;
    uint32_t cluster_count = 0;
    uint32_t root_cluster = 0;
    uint32_t serial = 0;
    uint8_t fats = 0;
    uint16_t flags = 0;  // VolumeFlags: bit 0 ActiveFat, bit 1 VolumeDirty

    uint32_t cluster_bytes() const { return sector_bytes * sectors_per_cluster; }
    // The first sector of cluster `cluster` (2 and up) and the cluster of a
    // sector inside the heap.
    uint64_t sector_of(uint32_t cluster) const {
        return heap_offset + uint64_t{cluster - 2} * sectors_per_cluster;
    }
    uint32_t cluster_of(uint64_t sector) const {
        return static_cast<uint32_t>(2 + (sector - heap_offset) / sectors_per_cluster);
    }
};

// One entry set of a directory: a file entry (85h, or 05h once deleted),
// its stream extension and its name.
struct ExfatEntrySet {
    std::vector<uint64_t> entries;  // byte offset in the image of each entry, the file entry first
    bool in_use = true;
    bool directory = false;
    uint8_t secondary_count = 0;
    uint16_t set_checksum = 0;  // as recorded
    bool no_fat_chain = false;
    uint32_t first_cluster = 0;
    uint64_t valid_length = 0;
    uint64_t data_length = 0;
    std::u16string name;
    std::string name_utf8;
};

class ExfatVolume {
  public:
    // Opens `image` for reading, or for reading and writing; ok() says
    // whether it is an exFAT volume, error() why not.
    explicit ExfatVolume(const std::string& image, bool writable = false);
    ~ExfatVolume();
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const ExfatBoot& boot() const { return boot_; }

    // The checksum of the boot region at sector `first` (0 main, 12 backup)
    // as computed, and as recorded in its sector 11.
    uint32_t computed_boot_checksum(uint32_t first) const;
    uint32_t recorded_boot_checksum(uint32_t first) const;

    uint32_t fat_entry(uint32_t cluster, unsigned copy = 0) const;
    bool allocated(uint32_t cluster) const;  // the allocation bitmap
    // The clusters of a file: its contiguous run under NoFatChain, its FAT
    // chain otherwise (as long as the chain is sound).
    std::vector<uint32_t> clusters_of(const ExfatEntrySet& set) const;
    // The file's bytes along those clusters, up to its valid data length.
    std::string bytes_of(const ExfatEntrySet& set) const;
    // The entry sets of the directory at `path` ("" the root, "A/B"), in
    // their order, deleted ones too; the set at `path` itself.
    std::vector<ExfatEntrySet> entry_sets(const std::string& path) const;
    bool find(const std::string& path, ExfatEntrySet& set) const;
    uint16_t computed_set_checksum(const ExfatEntrySet& set) const;

    // Edits. Each leaves the volume as fsck.exfat finds it sound unless the
    // edit is a damage; each returns "" or why it could not be made.
    std::string add_second_fat();  // FAT 1 copied to FAT 2, both boot regions rewritten
    // Main boot region: the cluster heap offset changed (checksum left as it
    // was), the backup untouched.
    std::string damage_main_boot_region();
    // The entry set of `path` marked deleted and its clusters freed in the
    // bitmap; its FAT chain stays, as the usual drivers leave it.
    std::string delete_keeping_chain(const std::string& path);
    std::string damage_set_checksum(const std::string& path);

  private:
    std::string read(uint64_t offset, size_t bytes) const;
    void write(uint64_t offset, const std::string& bytes);
    std::string chain_bytes(uint32_t first, bool no_fat_chain, uint64_t length,
                            std::vector<uint64_t>* cluster_offsets) const;
    void write_boot_checksum(uint32_t first);
    // Byte offsets of the bitmap's clusters, found once.
    const std::vector<uint64_t>& bitmap_clusters() const;
    uint64_t bitmap_byte(uint32_t cluster) const;  // byte offset of its bit, 0 if none

    int fd_ = -1;
    ExfatBoot boot_;
    std::string error_;
    mutable std::vector<uint64_t> bitmap_;
};

}  // namespace test
