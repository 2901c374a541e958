// Builds FAT12/FAT16 disc images in memory for tests: boot sector fields,
// FAT entries, directory entries, files laid on chosen clusters, and damaged
// variants (any field or entry can be overwritten afterwards).
//
//   auto image = DiscBuilder::floppy_1440()
//                    .directory("DOCS")
//                    .file("DOCS\\README.TXT", text("hello"))
//                    .file("BIG.BIN", bytes, {10, 11, 40})   // fragmented
//                    .build();
//
// A request the layout cannot meet (bad 8.3 name, duplicate path, cluster out
// of range or already taken, disc or root directory full) throws
// std::invalid_argument, which fails the test that made it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test {

std::vector<uint8_t> text(const std::string& s);

struct DiscLayout {
    uint16_t bytes_per_sector = 512;
    uint16_t sectors_per_track = 18;
    uint16_t heads = 2;
    uint16_t total_sectors = 2880;  // 16-bit field at 13h
    uint8_t sectors_per_cluster = 1;
    uint8_t fat_count = 2;
    uint16_t sectors_per_fat = 9;
    uint16_t root_entries = 224;
    uint16_t reserved_sectors = 1;
    uint8_t media = 0xF0;
    bool fat16 = false;  // entry width; normally follows from the cluster count
};

class DiscBuilder {
  public:
    explicit DiscBuilder(const DiscLayout& layout);
    static DiscBuilder floppy_360();   // 512 B, 9/track, 2 heads, 720 sectors, 2 per cluster
    static DiscBuilder floppy_1440();  // 512 B, 18/track, 2 heads, 2880 sectors, 1 per cluster
    // 512 B, 17/track, 4 heads, 512 root entries, media F8h, 16-bit entries,
    // the FAT just large enough for the clusters (41,600 sectors at 4 per
    // cluster give 2 FATs of 41 sectors).
    static DiscBuilder fat16(uint16_t total_sectors, uint8_t sectors_per_cluster);

    // Adds a directory / file by its path (components separated by '\\',
    // names in 8.3 upper case). Clusters are taken in order from the first
    // free one unless given. Missing parent directories are made on the way;
    // a subdirectory grows by one free cluster whenever its clusters are full,
    // and starts with "." and "..". Returns *this.
    DiscBuilder& directory(const std::string& path, std::vector<uint16_t> clusters = {});
    DiscBuilder& file(const std::string& path, const std::vector<uint8_t>& data,
                      std::vector<uint16_t> clusters = {});
    DiscBuilder& volume_label(const std::string& label);
    // Marks the entry of a file added earlier E5h and frees its chain, leaving
    // its data on the disc (first_cluster/clusters still answer for it); an
    // unknown name gets a fresh E5h entry with no clusters.
    DiscBuilder& deleted_entry(const std::string& directory_path, const std::string& name);
    // A raw 32-byte entry appended to a directory (root: "").
    DiscBuilder& raw_entry(const std::string& directory_path, const std::vector<uint8_t>& entry);

    // Damage and overrides, applied to the finished image by build().
    DiscBuilder& fat_entry(uint16_t cluster, uint16_t value);  // every FAT copy
    DiscBuilder& boot_byte(uint16_t offset, uint8_t value);
    DiscBuilder& boot_word(uint16_t offset, uint16_t value);
    DiscBuilder& image_size(size_t bytes);  // truncate or extend the image

    // First cluster of a path added earlier (0 if none).
    uint16_t first_cluster(const std::string& path) const;
    std::vector<uint16_t> clusters(const std::string& path) const;

    // Logical sector numbers of the layout (the root's sectors rounded up).
    uint16_t first_fat_sector() const;
    uint16_t root_sector() const;
    uint16_t first_data_sector() const;
    // Data clusters + 2, counted over the whole tracks of the geometry as the
    // editor counts them; files are only put on clusters below it.
    uint16_t cluster_limit() const;
    const DiscLayout& layout() const { return layout_; }

    std::vector<uint8_t> build() const;

    ~DiscBuilder();
    DiscBuilder(const DiscBuilder& other);
    DiscBuilder& operator=(const DiscBuilder&) = delete;

  private:
    DiscLayout layout_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test
