// Writes FAT12/FAT16 volumes into a byte array: boot sector, every FAT copy,
// the root directory and subdirectories, files on automatic or chosen clusters.
// Shared by the demo disc maker and the tests' disc builder; touches nothing
// outside the array it owns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/fat_entry.h"

namespace fat_image {

struct FatLayout {
    uint16_t bytes_per_sector = 512;
    uint16_t sectors_per_track = 18;
    uint16_t heads = 2;
    uint32_t total_sectors = 2880;  // the 16-bit field when below 65536, else the 32-bit one
    uint8_t sectors_per_cluster = 1;
    uint8_t fat_count = 2;
    uint16_t sectors_per_fat = 9;
    uint16_t root_entries = 224;
    uint16_t reserved_sectors = 1;
    uint8_t media = 0xF0;
    bool fat16 = false;  // forced on when the cluster count needs 16-bit entries
    uint32_t hidden_sectors = 0;
    uint8_t drive_number = 0x00;
    uint32_t serial = 0x19880615;
};

// The standard layouts: 360 KB and 1.44 MB floppies, and a hard-disc volume
// (512 root entries, media F8h, 16-bit entries, the FAT sized to its clusters).
FatLayout floppy_360_layout();
FatLayout floppy_1440_layout();
FatLayout hard_disc_layout(uint32_t total, uint8_t sectors_per_cluster, uint16_t sectors_per_track,
                           uint16_t heads);

// Sectors per FAT that cover every cluster of a volume of `total` sectors.
uint16_t fat_sectors_needed(uint32_t total, uint16_t bytes_per_sector, uint8_t sectors_per_cluster,
                            uint16_t reserved, uint8_t fat_count, uint16_t root_entries,
                            bool fat16);

// A file or directory added to the volume.
struct Node {
    bool directory = false;
    std::vector<uint16_t> chain;  // its clusters in chain order
    size_t entry_offset = 0;      // byte offset of its 32-byte entry in the image
    uint16_t entries_used = 0;    // directories: slots taken, "." and ".." included
};

class FatVolume {
  public:
    explicit FatVolume(const FatLayout& layout);

    // Paths separate components with '\\' (or '/'); names are 8.3. Missing
    // parent directories are made on the way. Each returns false and sets
    // error() when the request cannot be met (bad name, duplicate, disc full,
    // a cluster out of range or taken, a root directory with no free slot).
    bool add_directory(const std::string& path, const std::vector<uint16_t>& clusters = {});
    bool add_file(const std::string& path, const std::vector<uint8_t>& data,
                  const std::vector<uint16_t>& clusters = {});
    bool set_volume_label(const std::string& label);
    // An existing entry is marked E5h and its chain freed, its data left in
    // place; an unknown name gets a fresh deleted entry with no clusters.
    bool delete_entry(const std::string& directory_path, const std::string& name);
    bool add_raw_entry(const std::string& directory_path, const std::vector<uint8_t>& entry);

    void set_fat(uint16_t cluster, uint16_t value);  // every FAT copy
    uint16_t fat(uint16_t cluster) const;            // from the first copy

    // A node by path, live ones first, then deleted ones; null if none.
    const Node* find(const std::string& path) const;

    uint16_t first_fat_sector() const { return layout_.reserved_sectors; }
    uint16_t root_sector() const;
    uint16_t root_sector_count() const;
    uint16_t first_data_sector() const;
    // Data clusters + 2, counted over whole tracks of the geometry.
    uint16_t cluster_limit() const;
    // One past the highest cluster that files may take.
    uint16_t allocation_limit() const;
    bool fat16() const { return fat16_; }
    FatWidth width() const { return fat16_ ? FatWidth::bits_16 : FatWidth::bits_12; }
    size_t cluster_offset(uint16_t cluster) const;
    size_t cluster_bytes() const;

    const FatLayout& layout() const { return layout_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& message);
    void write_boot_sector();
    bool take_clusters(const std::vector<uint16_t>& wanted, size_t count,
                       std::vector<uint16_t>& chain);
    void write_chain(const std::vector<uint16_t>& chain);
    Node* directory_node(const std::string& path);
    bool ensure_directory(const std::string& path);
    size_t take_slot(const std::string& directory_path);
    bool add_entry(const std::string& path, bool directory, const std::vector<uint16_t>& chain,
                   uint32_t size);

    FatLayout layout_;
    bool fat16_;
    std::vector<uint8_t> bytes_;
    std::vector<bool> used_;
    size_t lowest_free_ = 2;             // no cluster below it is free
    std::map<std::string, Node> nodes_;  // key: upper-case path, root is ""
    std::map<std::string, Node> deleted_;
    std::string error_;
};

// Splits "NAME.EXT" into the 11 blank-padded bytes of a directory entry.
bool short_name(const std::string& name, uint8_t out[11]);

}  // namespace fat_image
