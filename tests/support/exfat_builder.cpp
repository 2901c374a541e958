/*
 * Builds an exFAT image from a table of nodes keyed by path, with the root under the empty string.
 * Adding a file or directory only reserves clusters and records the node; build() then derives the
 * allocation bitmap, FAT, directory entries, checksums and boot regions from the table. Settings
 * such as the valid length or the upcase table can therefore change until build() is called.
 * Deleted files reserve nothing, so their clusters can be given to others.
 */
#include "support/exfat_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "state/exfat_boot.h"
#include "state/exfat_entry.h"

namespace test {

namespace {

// Stores the low 16 bits, low byte first, and drops the rest; put32 relies on this when it passes
// its whole value for the lower half.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Widens each byte to one unit with no decoding, so names have to be ASCII.
std::u16string utf16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Must agree with upcase_bytes: the name hashes are made with this function, and a reader checks
// them using the table on the disc.
char16_t upper(char16_t c, bool identity) {
    return !identity && c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 'a' + 'A') : c;
}

// The compressed table: identity up to 'a', the 26 capitals, identity on.
std::vector<uint8_t> upcase_bytes(bool identity) {
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    // FFFFh followed by a count means that many characters map to themselves, so this table is a
    // single run and 4 bytes long.
    if (identity) {
        word(0xFFFF);
        word(0xFFFF);
        return bytes;
    }
    word(0xFFFF);
    word('a');
    for (char c = 'A'; c <= 'Z'; ++c) word(static_cast<uint8_t>(c));
    word(0xFFFF);
    // The three parts cover all 65536 characters: 97 before 'a', 26 capitals, and 65413 from '{'
    // on. The table takes 30 words, or 60 bytes.
    word(0x10000 - ('z' + 1));
    return bytes;
}

// "A/B" gives "A", and a name without a slash gives "", which is the root's key.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

ExfatBuilder::ExfatBuilder(const ExfatLayout& layout)
    : layout_(layout), taken_(layout.cluster_count + 2, false) {
    // Cluster numbers start at 2, so entries 0 and 1 are blocked for good. The layout needs enough
    // clusters to reach the second one of the root.
    taken_[0] = taken_[1] = true;
    taken_[bitmap_cluster] = taken_[upcase_cluster] = true;
    taken_[root_cluster] = taken_[root_cluster + 1] = true;
    Node root;
    root.directory = true;
    // The root stays at two clusters, which limits how many entries it can hold.
    root.clusters = {root_cluster, root_cluster + 1};
    nodes_[""] = root;
}

uint32_t ExfatBuilder::sector_bytes() const {
    return 1u << layout_.sector_shift;
}
uint32_t ExfatBuilder::cluster_bytes() const {
    return sector_bytes() << layout_.cluster_shift;
}
uint32_t ExfatBuilder::fat_offset() const {
    // The main and backup boot regions take 12 sectors each, and the first FAT follows them.
    return 24;
}
uint32_t ExfatBuilder::fat_length() const {
    // Four bytes for each cluster and for the two reserved entries, rounded up: with 512-byte
    // sectors, 254 clusters need 2 sectors and 255 need 3.
    return ((layout_.cluster_count + 2) * 4 + sector_bytes() - 1) / sector_bytes();
}
uint32_t ExfatBuilder::heap_offset() const {
    return fat_offset() + layout_.fat_count * fat_length();
}

uint32_t ExfatBuilder::first_cluster(const std::string& path) const {
    // An unknown path throws std::out_of_range, while a known file without data gives 0.
    const Node& node = nodes_.at(path);
    return node.clusters.empty() ? 0 : node.clusters.front();
}

// Without a list, takes the lowest free clusters. A given list must have exactly `count` entries,
// and since the automatic choice may already have used one of them, files on fixed clusters are
// best added first.
std::vector<uint32_t> ExfatBuilder::take_clusters(std::vector<uint32_t> wanted, size_t count) {
    if (wanted.empty()) {
        for (uint32_t c = 2; c < taken_.size() && wanted.size() < count; ++c)
            if (!taken_[c]) wanted.push_back(c);
    }
    if (wanted.size() != count) throw std::invalid_argument("no room for the clusters");
    for (uint32_t c : wanted) {
        if (c < 2 || c >= taken_.size() || taken_[c])
            throw std::invalid_argument("cluster taken or out of range");
        // Marked inside the loop, so a cluster listed twice is refused the second time.
        taken_[c] = true;
    }
    return wanted;
}

ExfatBuilder::Node& ExfatBuilder::add(const std::string& path, Node node,
                                      std::vector<uint32_t> clusters, size_t count) {
    if (nodes_.count(path) != 0) throw std::invalid_argument("duplicate path " + path);
    const std::string parent = parent_of(path);
    // Calls back into add() for the parent, and so on upwards; this ends at the root, which the
    // constructor has entered.
    if (nodes_.count(parent) == 0) directory(parent);
    node.name = utf16(parent.empty() ? path : path.substr(parent.size() + 1));
    if (node.deleted) {
        // A deleted file's clusters may be any, taken by another file or not.
        node.clusters = clusters;
        // These clusters are not marked as taken, so a file added later may be given the same
        // ones.
        for (uint32_t c = 2; c < taken_.size() && node.clusters.size() < count; ++c)
            if (!taken_[c]) node.clusters.push_back(c);
    } else {
        node.clusters = take_clusters(std::move(clusters), count);
    }
    // Children are kept in the order of the calls, which becomes the order of their entries on the
    // disc.
    nodes_.at(parent).children.push_back(path);
    return nodes_[path] = std::move(node);
}

ExfatBuilder& ExfatBuilder::directory(const std::string& path, std::vector<uint32_t> clusters) {
    Node node;
    node.directory = true;
    // A directory does not grow: it has one cluster unless a list is given, and build() throws if
    // its entries do not fit.
    const size_t count = clusters.empty() ? 1 : clusters.size();
    add(path, node, std::move(clusters), count);
    return *this;
}

ExfatBuilder& ExfatBuilder::add_file(const std::string& path, const std::vector<uint8_t>& data,
                                     std::vector<uint32_t> clusters, Storage storage,
                                     bool deleted) {
    Node node;
    node.deleted = deleted;
    node.data = data;
    node.valid_length = data.size();
    node.storage = storage;
    // Rounded up: with 4096-byte clusters, 4097 bytes need 2 clusters and an empty file needs
    // none.
    const size_t count = (data.size() + cluster_bytes() - 1) / cluster_bytes();
    add(path, node, std::move(clusters), count);
    return *this;
}

ExfatBuilder& ExfatBuilder::file(const std::string& path, const std::vector<uint8_t>& data,
                                 std::vector<uint32_t> clusters, Storage storage) {
    return add_file(path, data, std::move(clusters), storage, false);
}

ExfatBuilder& ExfatBuilder::deleted(const std::string& path, const std::vector<uint8_t>& data,
                                    std::vector<uint32_t> clusters, Storage storage) {
    return add_file(path, data, std::move(clusters), storage, true);
}

ExfatBuilder& ExfatBuilder::valid_length(const std::string& path, uint64_t length) {
    // Changes just this field of the stream entry. The data and its full length stay, and the
    // value is not compared with them.
    nodes_.at(path).valid_length = length;
    return *this;
}

ExfatBuilder& ExfatBuilder::identity_upcase() {
    // Read when the image is built, for both the table and the name hashes, so it also applies to
    // files added before this call.
    identity_upcase_ = true;
    return *this;
}

std::vector<uint8_t> ExfatBuilder::directory_bytes(const Node& directory) const {
    std::vector<uint8_t> bytes;
    // The pointer returned holds only until the next call, since growing the vector can move it;
    // each entry is finished before the next is begun.
    auto entry = [&]() -> uint8_t* {
        bytes.resize(bytes.size() + exfat_entry_size, 0);
        return bytes.data() + bytes.size() - exfat_entry_size;
    };
    // The root is recognised by its address, so callers must pass the node inside nodes_ and not a
    // copy.
    if (&directory == &nodes_.at("")) {
        uint8_t* label = entry();
        label[0] = exfat_label_entry;
        label[1] = 4;
        for (int k = 0; k < 4; ++k) put16(label + 2 + 2 * k, "TEST"[k]);
        uint8_t* map = entry();
        map[0] = exfat_bitmap_entry;
        put32(map + exfat_first_cluster, bitmap_cluster);
        // One bit per cluster, rounded up to whole bytes.
        put64(map + exfat_entry_data_length, (layout_.cluster_count + 7) / 8);
        const std::vector<uint8_t> table = upcase_bytes(identity_upcase_);
        uint8_t* up = entry();
        up[0] = exfat_upcase_entry;
        put32(up + exfat_table_checksum, exfat_table_checksum_of(table.data(), table.size()));
        put32(up + exfat_first_cluster, upcase_cluster);
        put64(up + exfat_entry_data_length, table.size());
    }
    for (const std::string& path : directory.children) {
        const Node& node = nodes_.at(path);
        // A name entry holds 15 units: 15 characters need one entry, 16 need two.
        const size_t name_entries = (node.name.size() + 14) / 15;
        const size_t start = bytes.size();
        uint8_t* file = entry();
        file[0] = exfat_file_entry;
        // Counts the entries after this one: the stream entry and the name entries.
        file[exfat_secondary_count] = static_cast<uint8_t>(1 + name_entries);
        put16(file + exfat_attributes, node.directory ? exfat_attribute_directory : 0x20);
        // Created, modified and accessed 2025-04-26 01:38:32, as readers check.
        for (int stamp = 0; stamp < 3; ++stamp) put32(file + 8 + 4 * stamp, 0x5A9A0CD0);
        uint8_t* stream = entry();
        stream[0] = exfat_stream_entry;
        const bool contiguous = node.directory || node.storage == Storage::contiguous;
        // The flag tells readers to take the clusters as one run from the first and to ignore the
        // FAT, so contiguous storage needs consecutive clusters. Directories do not get it,
        // because build() chains them.
        stream[exfat_stream_flags] =
            exfat_allocation_possible | (contiguous && !node.directory ? exfat_no_fat_chain : 0);
        stream[exfat_name_length] = static_cast<uint8_t>(node.name.size());
        std::vector<uint16_t> upcased;
        for (char16_t c : node.name) upcased.push_back(upper(c, identity_upcase_));
        // The hash is taken over the upcased name, while the name entries below keep the case as
        // given.
        put16(stream + exfat_name_hash, exfat_name_hash_of(upcased.data(), upcased.size()));
        const uint64_t length =
            node.directory ? node.clusters.size() * uint64_t{cluster_bytes()} : node.data.size();
        put64(stream + exfat_stream_valid_length, node.directory ? length : node.valid_length);
        put32(stream + exfat_first_cluster, node.clusters.empty() ? 0 : node.clusters.front());
        put64(stream + exfat_entry_data_length, length);
        for (size_t n = 0; n < name_entries; ++n) {
            uint8_t* name = entry();
            name[0] = exfat_name_entry;
            for (size_t u = 0; u < 15 && n * 15 + u < node.name.size(); ++u)
                put16(name + exfat_name_text + 2 * u, node.name[n * 15 + u]);
        }
        // Found again from its offset, as the earlier pointers may be stale.
        uint8_t* set = bytes.data() + start;
        const size_t entries = 2 + name_entries;
        put16(set + exfat_set_checksum, exfat_set_checksum_of(set, entries));
        // Cleared after the checksum, so that a deleted set keeps the sum it had while in use.
        // Dropping the top bit turns a file entry's 85h into 05h.
        if (node.deleted)
            for (size_t k = 0; k < entries; ++k) set[k * exfat_entry_size] &= 0x7F;
    }
    return bytes;
}

std::vector<uint8_t> ExfatBuilder::build() const {
    const uint32_t sector = sector_bytes();
    const uint64_t volume =
        heap_offset() + (uint64_t{layout_.cluster_count} << layout_.cluster_shift);
    std::vector<uint8_t> image(volume * sector, 0);
    auto cluster_at = [&](uint32_t c) {
        // Cluster 2 is the first of the heap, hence the subtraction; `c` must not be lower.
        return image.data() + (heap_offset() + (uint64_t{c - 2} << layout_.cluster_shift)) * sector;
    };
    std::vector<uint32_t> fat(layout_.cluster_count + 2, 0);
    fat[0] = 0xFFFFFFF8;
    fat[1] = 0xFFFFFFFF;
    std::vector<uint8_t> bitmap((layout_.cluster_count + 7) / 8, 0);
    auto use = [&](const std::vector<uint32_t>& clusters, bool chain) {
        for (size_t k = 0; k < clusters.size(); ++k) {
            // Bit 0 stands for cluster 2, so cluster 10 is bit 0 of byte 1.
            bitmap[(clusters[k] - 2) / 8] |= static_cast<uint8_t>(1u << ((clusters[k] - 2) % 8));
            // Clusters 5, 6 and 9 give entries 6, 9 and the end mark. An unchained file leaves its
            // entries at zero.
            if (chain) fat[clusters[k]] = k + 1 < clusters.size() ? clusters[k + 1] : 0xFFFFFFFF;
        }
    };
    use({bitmap_cluster, upcase_cluster}, true);
    for (const auto& [path, node] : nodes_) {
        // Deleted data stays where it was written; directories' clusters are
        // filled below.
        for (size_t k = 0; k < node.clusters.size() && !node.directory; ++k) {
            const size_t at = k * cluster_bytes();
            const size_t take = std::min<size_t>(cluster_bytes(), node.data.size() - at);
            // taken_ already reflects all the files added, so a live file keeps its data whichever
            // of the two comes first in this loop.
            if (node.deleted && taken_[node.clusters[k]]) continue;
            std::memcpy(cluster_at(node.clusters[k]), node.data.data() + at, take);
        }
        // A deleted file gets neither bitmap bits nor a chain, so its clusters count as free.
        if (!node.deleted) use(node.clusters, node.directory || node.storage == Storage::chained);
    }
    for (const auto& [path, node] : nodes_) {
        if (!node.directory || node.deleted) continue;
        const std::vector<uint8_t> bytes = directory_bytes(node);
        // A 4096-byte cluster has room for 128 entries of 32 bytes; a file with a short name uses
        // 3.
        if (bytes.size() > node.clusters.size() * cluster_bytes())
            throw std::invalid_argument("directory full: " + path);
        for (size_t at = 0; at < bytes.size(); at += cluster_bytes())
            std::memcpy(cluster_at(node.clusters[at / cluster_bytes()]), bytes.data() + at,
                        std::min<size_t>(cluster_bytes(), bytes.size() - at));
    }
    // Has to wait until the clusters of all the nodes are entered. The bitmap must fit in its
    // single cluster, which allows 8 clusters of volume per byte of cluster size.
    std::memcpy(cluster_at(bitmap_cluster), bitmap.data(), bitmap.size());
    const std::vector<uint8_t> table = upcase_bytes(identity_upcase_);
    std::memcpy(cluster_at(upcase_cluster), table.data(), table.size());
    for (uint8_t copy = 0; copy < layout_.fat_count; ++copy)
        for (size_t c = 0; c < fat.size(); ++c)
            put32(image.data() + (uint64_t{fat_offset()} + copy * fat_length()) * sector + 4 * c,
                  fat[c]);

    uint8_t* boot = image.data();
    boot[0] = 0xEB;
    boot[1] = 0x76;
    boot[2] = 0x90;
    std::memcpy(boot + exfat_name, "EXFAT   ", 8);
    put64(boot + exfat_volume_length, volume);
    put32(boot + exfat_fat_offset, fat_offset());
    put32(boot + exfat_fat_length, fat_length());
    put32(boot + exfat_cluster_heap_offset, heap_offset());
    put32(boot + exfat_cluster_count, layout_.cluster_count);
    put32(boot + exfat_root_cluster, root_cluster);
    put32(boot + exfat_serial, 0x1234ABCD);
    put16(boot + exfat_revision, 0x0100);
    put16(boot + exfat_volume_flags, layout_.volume_flags);
    boot[exfat_bytes_per_sector_shift] = layout_.sector_shift;
    boot[exfat_sectors_per_cluster_shift] = layout_.cluster_shift;
    boot[exfat_fat_count] = layout_.fat_count;
    boot[exfat_percent_in_use] = 0xFF;
    // The signature stays at bytes 510 and 511 even when sectors are larger than 512 bytes.
    boot[510] = 0x55;
    boot[511] = 0xAA;
    // Sectors 1 to 8 end in this mark, stored as 00 00 55 AA; with 512-byte sectors the first is
    // at byte 1020.
    for (uint32_t k = 1; k <= 8; ++k) put32(image.data() + (k + 1) * sector - 4, 0xAA550000);
    // The sum runs over the sectors before the checksum sector, so the boot fields and marks above
    // must be in place by now.
    uint32_t checksum = 0;
    for (uint32_t k = 0; k < exfat_checksum_sector; ++k)
        checksum = exfat_boot_checksum(checksum, image.data() + k * sector,
                                       static_cast<uint16_t>(sector), k);
    // The checksum sector repeats the same four bytes from start to end.
    for (uint32_t k = 0; k < sector; k += 4)
        put32(image.data() + exfat_checksum_sector * sector + k, checksum);
    // Copied last, so the backup region includes the checksum sector.
    std::memcpy(image.data() + exfat_backup_region * sector, image.data(),
                exfat_boot_region_sectors * sector);
    return image;
}

std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Comparing k + 1 with the size skips an odd last digit and copes with an empty string.
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return bytes;
}

void write_image(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps bytes of 0Ah from being expanded on Windows. The temporary stream closes
    // at the end of the statement, so the data has been flushed before the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test
