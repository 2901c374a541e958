// Builds small exFAT volume images in memory for tests: the boot region
// (main and backup, with the checksum), the FAT, the allocation bitmap, an
// up-case table, and directories of entry sets, with files chained through
// the FAT or stored as NoFatChain runs, and deleted sets.
//
//   auto image = ExfatBuilder{}
//                    .directory("Photos")
//                    .file("Photos/beach.jpg", bytes, {20, 21, 30})   // fragmented
//                    .file("notes.txt", text("hi"), {}, Storage::contiguous)
//                    .deleted("old.txt", text("gone"))
//                    .build();
//
// Every cluster is one sector of 512 bytes unless the layout says otherwise;
// a directory has one cluster unless given more. A request the layout cannot
// meet throws std::invalid_argument.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {

struct ExfatLayout {
    uint8_t sector_shift = 9;
    uint8_t cluster_shift = 0;
    uint32_t cluster_count = 200;
    uint8_t fat_count = 1;
    uint16_t volume_flags = 0;
};

enum class Storage { chained, contiguous };

class ExfatBuilder {
  public:
    explicit ExfatBuilder(const ExfatLayout& layout = {});

    // Paths use "/" between components; missing parents are made.
    ExfatBuilder& directory(const std::string& path, std::vector<uint32_t> clusters = {});
    ExfatBuilder& file(const std::string& path, const std::vector<uint8_t>& data,
                       std::vector<uint32_t> clusters = {}, Storage storage = Storage::chained);
    // A set with its in-use bits clear: its data on the disc, its clusters
    // free in the bitmap and their FAT entries cleared.
    ExfatBuilder& deleted(const std::string& path, const std::vector<uint8_t>& data,
                          std::vector<uint32_t> clusters = {}, Storage storage = Storage::chained);
    // The valid data length of a file added before (its size by default).
    ExfatBuilder& valid_length(const std::string& path, uint64_t length);
    // An up-case table that maps every character to itself (no case folding).
    ExfatBuilder& identity_upcase();

    std::vector<uint8_t> build() const;

    uint32_t cluster_bytes() const;
    uint32_t sector_bytes() const;
    uint32_t heap_offset() const;  // sectors
    uint32_t fat_offset() const;   // sectors
    uint32_t fat_length() const;   // sectors
    static constexpr uint32_t bitmap_cluster = 2;
    static constexpr uint32_t upcase_cluster = 3;
    static constexpr uint32_t root_cluster = 4;  // and 5, chained
    // The first cluster of a file or directory added.
    uint32_t first_cluster(const std::string& path) const;

  private:
    struct Node {
        std::u16string name;
        bool directory = false;
        bool deleted = false;
        Storage storage = Storage::chained;
        std::vector<uint8_t> data;
        uint64_t valid_length = 0;
        std::vector<uint32_t> clusters;
        std::vector<std::string> children;  // paths, in order
    };
    Node& add(const std::string& path, Node node, std::vector<uint32_t> clusters, size_t count);
    ExfatBuilder& add_file(const std::string& path, const std::vector<uint8_t>& data,
                           std::vector<uint32_t> clusters, Storage storage, bool deleted);
    std::vector<uint32_t> take_clusters(std::vector<uint32_t> wanted, size_t count);
    std::vector<uint8_t> directory_bytes(const Node& directory) const;

    ExfatLayout layout_;
    std::map<std::string, Node> nodes_;  // "" is the root
    std::vector<bool> taken_;
    bool identity_upcase_ = false;
};

// Bytes written as hexadecimal pairs ("8503..."), as a dump shows them.
std::vector<uint8_t> from_hex(const std::string& hex);
// Writes an image the builder made to `path`.
void write_image(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace test
