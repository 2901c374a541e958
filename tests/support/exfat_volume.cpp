/*
 * Every access goes through read and write, which take byte offsets into the image. The
 * constructor decodes the boot sector into boot_, and all other methods turn sectors and clusters
 * into offsets with it, so they may be called only while ok() holds: with boot_ still zero,
 * clusters_of would divide by zero. Paths are resolved by entry_sets and find calling each other
 * one directory at a time. The edits change the image in place and return error_, which keeps the
 * last write failure and is never cleared.
 */
#include "support/exfat_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace test {

namespace {

constexpr uint32_t end_of_chain = 0xFFFFFFFF;
constexpr size_t entry_bytes = 32;
constexpr uint8_t in_use_bit = 0x80;
constexpr uint8_t file_entry = 0x85, stream_entry = 0xC0, name_entry = 0xC1, bitmap_entry = 0x81;

// Goes from the highest byte down, so 34h 12h gives 1234h. Nothing is checked here: at + width
// must lie within the string.
uint64_t little(const std::string& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

void put_little(std::string& bytes, size_t at, size_t width, uint64_t value) {
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string utf8_of(const std::u16string& units) {
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        // A high surrogate takes the next unit with it: D83Dh DE00h gives 10000h + F400h + 200h =
        // 1F600h. One that ends the name has no partner and is encoded alone in three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

ExfatVolume::ExfatVolume(const std::string& image, bool writable) {
    fd_ = ::open(image.c_str(), writable ? O_RDWR : O_RDONLY);
    if (fd_ < 0) {
        error_ = image + ": " + std::strerror(errno);
        return;
    }
    const std::string sector = read(0, 512);
    // The size is tested first because read returns fewer bytes for a short image, and the fields
    // below are taken at fixed offsets.
    if (sector.size() < 512 || sector.compare(3, 8, "EXFAT   ") != 0) {
        error_ = image + ": no exFAT boot sector";
        return;
    }
    boot_.volume_sectors = little(sector, 72, 8);
    boot_.fat_offset = static_cast<uint32_t>(little(sector, 80, 4));
    boot_.fat_length = static_cast<uint32_t>(little(sector, 84, 4));
    boot_.heap_offset = static_cast<uint32_t>(little(sector, 88, 4));
    boot_.cluster_count = static_cast<uint32_t>(little(sector, 92, 4));
    boot_.root_cluster = static_cast<uint32_t>(little(sector, 96, 4));
    boot_.serial = static_cast<uint32_t>(little(sector, 100, 4));
    boot_.flags = static_cast<uint16_t>(little(sector, 106, 2));
    const unsigned sector_shift = static_cast<uint8_t>(sector[108]);
    const unsigned cluster_shift = static_cast<uint8_t>(sector[109]);
    boot_.fats = static_cast<uint8_t>(sector[110]);
    // Sectors run from 512 to 4096 bytes and a cluster to at most 32 MB (a shift sum of 25). The
    // sector shift is checked first, so that 25 - sector_shift cannot wrap around.
    if (sector_shift < 9 || sector_shift > 12 || cluster_shift > 25 - sector_shift) {
        error_ = image + ": bad sector or cluster size";
        return;
    }
    boot_.sector_bytes = 1u << sector_shift;
    boot_.sectors_per_cluster = 1u << cluster_shift;
}

ExfatVolume::~ExfatVolume() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ExfatVolume::read(uint64_t offset, size_t bytes) const {
    std::string data(bytes, '\0');
    const ssize_t got = ::pread(fd_, data.data(), bytes, static_cast<off_t>(offset));
    // A short read leaves a shorter string and a failed one an empty string; error_ is not set, so
    // callers go by the size.
    data.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return data;
}

void ExfatVolume::write(uint64_t offset, const std::string& bytes) {
    // A partial write counts as a failure too. Once error_ is set, ok() is false for good.
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size()))
        error_ = std::string("write failed: ") + std::strerror(errno);
}

uint32_t ExfatVolume::computed_boot_checksum(uint32_t first) const {
    // Sectors 0 to 10 of the region; sector 11 holds the checksum and is not part of it.
    const std::string region = read(uint64_t{first} * boot_.sector_bytes, 11 * boot_.sector_bytes);
    uint32_t sum = 0;
    for (size_t i = 0; i < region.size(); ++i) {
        if (i == 106 || i == 107 || i == 112) continue;  // VolumeFlags, PercentInUse
        // Rotates the sum right by one bit, then adds the byte: a sum of 1 and a byte of 2 give
        // 80000002h.
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + static_cast<uint8_t>(region[i]);
    }
    return sum;
}

uint32_t ExfatVolume::recorded_boot_checksum(uint32_t first) const {
    return static_cast<uint32_t>(little(read(uint64_t{first + 11} * boot_.sector_bytes, 4), 0, 4));
}

void ExfatVolume::write_boot_checksum(uint32_t first) {
    std::string sector(boot_.sector_bytes, '\0');
    const uint32_t sum = computed_boot_checksum(first);
    // The whole sector repeats the checksum, 128 times in 512 bytes. It is computed from the image
    // as it stands, so changed boot fields must be written before this is called.
    for (size_t at = 0; at < sector.size(); at += 4) put_little(sector, at, 4, sum);
    write(uint64_t{first + 11} * boot_.sector_bytes, sector);
}

uint32_t ExfatVolume::fat_entry(uint32_t cluster, unsigned copy) const {
    // The FATs lie back to back, fat_length sectors each. With 512-byte sectors, fat_offset 128
    // and fat_length 64, cluster 5 in copy 1 is at 192 * 512 + 20 = 98324.
    const uint64_t fat = uint64_t{boot_.fat_offset} + uint64_t{copy} * boot_.fat_length;
    return static_cast<uint32_t>(little(read(fat * boot_.sector_bytes + 4ull * cluster, 4), 0, 4));
}

std::string ExfatVolume::chain_bytes(uint32_t first, bool no_fat_chain, uint64_t length,
                                     std::vector<uint64_t>* cluster_offsets) const {
    std::string bytes;
    const uint32_t cluster = boot_.cluster_bytes();
    // Rounds up: 5000 bytes in 4096-byte clusters take 2. A length of 0 means unknown, as for the
    // root, which has no entry to record one; the chain is then followed to its end, and
    // cluster_count bounds the walk should it loop.
    const uint64_t clusters = length ? (length + cluster - 1) / cluster : boot_.cluster_count;
    uint32_t at = first;
    // Valid clusters are 2 to cluster_count + 1. The end mark FFFFFFFFh lies outside that range
    // and so stops the walk, as does a free entry of 0.
    for (uint64_t n = 0; n < clusters && at >= 2 && at < boot_.cluster_count + 2; ++n) {
        const uint64_t offset = boot_.sector_of(at) * boot_.sector_bytes;
        if (cluster_offsets) cluster_offsets->push_back(offset);
        bytes += read(offset, cluster);
        at = no_fat_chain ? at + 1 : fat_entry(at);
    }
    return bytes;
}

std::vector<uint32_t> ExfatVolume::clusters_of(const ExfatEntrySet& set) const {
    std::vector<uint32_t> clusters;
    const uint32_t cluster = boot_.cluster_bytes();
    uint32_t at = set.first_cluster;
    // Unlike in chain_bytes, a length of 0 gives no clusters here. The length also bounds a
    // looping chain, and a broken one gives fewer clusters than the length calls for.
    for (uint64_t n = 0; n < (set.data_length + cluster - 1) / cluster; ++n) {
        if (at < 2 || at >= boot_.cluster_count + 2) break;
        clusters.push_back(at);
        at = set.no_fat_chain ? at + 1 : fat_entry(at);
    }
    return clusters;
}

const std::vector<uint64_t>& ExfatVolume::bitmap_clusters() const {
    std::vector<uint64_t>& clusters = bitmap_;
    // The result is kept in a mutable member, so const callers can fill it. An empty result is not
    // remembered: the root is searched again next time.
    if (!clusters.empty()) return clusters;
    const std::string root = chain_bytes(boot_.root_cluster, false, 0, nullptr);
    for (size_t at = 0; at + entry_bytes <= root.size() && root[at] != 0; at += entry_bytes) {
        if (static_cast<uint8_t>(root[at]) != bitmap_entry) continue;
        // Only the cluster offsets are wanted, so the bytes returned are dropped. The entry holds
        // the first cluster at byte 20 and the length at byte 24.
        chain_bytes(static_cast<uint32_t>(little(root, at + 20, 4)), false,
                    little(root, at + 24, 8), &clusters);
        break;
    }
    return clusters;
}

uint64_t ExfatVolume::bitmap_byte(uint32_t cluster) const {
    const std::vector<uint64_t>& clusters = bitmap_clusters();
    // Cluster 2 is bit 0 of byte 0, so cluster 21 is bit 3 of byte 2. The byte is then looked up
    // through the bitmap's own cluster list, since those clusters need not be adjacent. An offset
    // of 0 can mean "none" because the boot sector lies there.
    const uint64_t index = (cluster - 2) / 8;
    if (index / boot_.cluster_bytes() >= clusters.size()) return 0;
    return clusters[index / boot_.cluster_bytes()] + index % boot_.cluster_bytes();
}

std::string ExfatVolume::bytes_of(const ExfatEntrySet& set) const {
    std::string bytes;
    for (const uint32_t cluster : clusters_of(set))
        bytes += read(boot_.sector_of(cluster) * boot_.sector_bytes, boot_.cluster_bytes());
    // The minimum keeps resize from padding with zeros when a broken chain gave fewer bytes than
    // valid_length.
    bytes.resize(std::min<uint64_t>(bytes.size(), set.valid_length));
    return bytes;
}

bool ExfatVolume::allocated(uint32_t cluster) const {
    const uint64_t offset = bitmap_byte(cluster);
    return offset && (static_cast<uint8_t>(read(offset, 1)[0]) >> ((cluster - 2) % 8) & 1);
}

std::vector<ExfatEntrySet> ExfatVolume::entry_sets(const std::string& path) const {
    uint32_t first = boot_.root_cluster;
    bool no_fat_chain = false;
    uint64_t length = 0;
    // find lists the parent through this method, so "A/B" goes back to "A" and then to "", where
    // the recursion ends. A deleted directory can be listed too, when find has no live one of that
    // name.
    if (!path.empty()) {
        ExfatEntrySet directory;
        if (!find(path, directory) || !directory.directory) return {};
        first = directory.first_cluster;
        no_fat_chain = directory.no_fat_chain;
        length = directory.data_length;
    }
    std::vector<uint64_t> clusters;
    const std::string bytes = chain_bytes(first, no_fat_chain, length, &clusters);
    const uint32_t cluster = boot_.cluster_bytes();
    // Maps a position in the joined bytes back to the image, as the clusters may be scattered:
    // with 4096-byte clusters, position 4128 is byte 32 of the second cluster.
    auto offset_of = [&](size_t at) { return clusters[at / cluster] + at % cluster; };
    auto type = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    std::vector<ExfatEntrySet> sets;
    for (size_t at = 0; at + 2 * entry_bytes <= bytes.size(); at += entry_bytes) {
        if (type(at) == 0) break;
        // Setting the in-use bit before comparing lets 85h and 05h both match. The loop steps one
        // entry at a time, and the secondary entries of a set already taken drop out here by their
        // type.
        if ((type(at) | in_use_bit) != file_entry) continue;
        if ((type(at + entry_bytes) | in_use_bit) != stream_entry) continue;
        ExfatEntrySet set;
        set.in_use = type(at) & in_use_bit;
        set.secondary_count = static_cast<uint8_t>(bytes[at + 1]);
        set.set_checksum = static_cast<uint16_t>(little(bytes, at + 2, 2));
        set.directory = little(bytes, at + 4, 2) & 0x10;
        const size_t stream = at + entry_bytes;
        set.no_fat_chain = bytes[stream + 1] & 2;
        const size_t name_length = static_cast<uint8_t>(bytes[stream + 3]);
        set.valid_length = little(bytes, stream + 8, 8);
        set.first_cluster = static_cast<uint32_t>(little(bytes, stream + 20, 4));
        set.data_length = little(bytes, stream + 24, 8);
        // The count leaves out the file entry, hence <=. The second condition stops a set whose
        // count runs past the end of the directory.
        for (size_t n = 0; n <= set.secondary_count && at + n * entry_bytes < bytes.size(); ++n) {
            const size_t entry = at + n * entry_bytes;
            set.entries.push_back(offset_of(entry));
            if (n < 2 || (type(entry) | in_use_bit) != name_entry) continue;
            // A name entry holds 15 units and the last one is padded, so name_length decides where
            // to stop: a name of 20 takes 15 units from the first and 5 from the second.
            for (size_t u = 0; u < 15 && set.name.size() < name_length; ++u)
                set.name += static_cast<char16_t>(little(bytes, entry + 2 + 2 * u, 2));
        }
        set.name_utf8 = utf8_of(set.name);
        sets.push_back(set);
    }
    return sets;
}

// Splits at the last slash: "A/B/C" looks for "C" in "A/B". Names must match exactly, case
// included. With no live match the last deleted one is left in `set`; the result is judged by
// set.entries, so `set` must come in empty.
bool ExfatVolume::find(const std::string& path, ExfatEntrySet& set) const {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const ExfatEntrySet& candidate : entry_sets(parent)) {
        if (candidate.name_utf8 != leaf) continue;
        set = candidate;
        if (candidate.in_use) return true;  // a live set before a deleted one of that name
    }
    return !set.entries.empty();
}

uint16_t ExfatVolume::computed_set_checksum(const ExfatEntrySet& set) const {
    uint16_t sum = 0;
    for (size_t n = 0; n < set.entries.size(); ++n) {
        const std::string entry = read(set.entries[n], entry_bytes);
        for (size_t i = 0; i < entry.size(); ++i) {
            // Bytes 2 and 3 of the file entry hold the checksum itself. The rest is read from the
            // image, not from the fields of `set`, so edits made since find are counted.
            if (n == 0 && (i == 2 || i == 3)) continue;
            sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) +
                                        static_cast<uint8_t>(entry[i]));
        }
    }
    return sum;
}

std::string ExfatVolume::add_second_fat() {
    if (boot_.fats != 1) return "the volume has " + std::to_string(boot_.fats) + " FATs";
    // The second FAT may end exactly where the heap begins: offset 128, length 64 and heap 256
    // still fit.
    if (uint64_t{boot_.fat_offset} + 2ull * boot_.fat_length > boot_.heap_offset)
        return "no room for a second FAT before the cluster heap";
    const uint64_t fat = uint64_t{boot_.fat_length} * boot_.sector_bytes;
    write((boot_.fat_offset * uint64_t{boot_.sector_bytes}) + fat,
          read(boot_.fat_offset * uint64_t{boot_.sector_bytes}, fat));
    // The order matters from here: the FAT count goes in first, then the checksum that covers it,
    // and only then are all 12 sectors copied over the backup, checksum included.
    write(110, std::string(1, '\2'));
    write_boot_checksum(0);
    write(12ull * boot_.sector_bytes, read(0, 12ull * boot_.sector_bytes));
    boot_.fats = 2;
    return error_;
}

std::string ExfatVolume::damage_main_boot_region() {
    std::string field = read(88, 4);
    // Moves the heap by one cluster in the image only. boot_ keeps the old offset, so this object
    // goes on finding the files.
    put_little(field, 0, 4, boot_.heap_offset + boot_.sectors_per_cluster);
    write(88, field);
    return error_;
}

std::string ExfatVolume::delete_keeping_chain(const std::string& path) {
    ExfatEntrySet set;
    if (!find(path, set) || !set.in_use) return path + ": no such file";
    for (const uint64_t entry : set.entries) {
        const std::string type = read(entry, 1);
        // Clears bit 7 alone, so 85h, C0h and C1h become 05h, 40h and 41h and the rest of each
        // entry stays readable.
        write(entry, std::string(1, static_cast<char>(type[0] & ~in_use_bit)));
    }
    for (const uint32_t owned : clusters_of(set)) {
        const uint64_t offset = bitmap_byte(owned);
        if (offset == 0) return "no allocation bitmap";
        // Read afresh for each cluster, because up to eight clusters share a byte and an earlier
        // pass may have just changed it. Cluster 21 clears bit 3, mask 08h.
        const std::string byte = read(offset, 1);
        write(offset, std::string(1, static_cast<char>(byte[0] & ~(1 << (owned - 2) % 8))));
    }
    return error_;
}

std::string ExfatVolume::damage_set_checksum(const std::string& path) {
    ExfatEntrySet set;
    if (!find(path, set)) return path + ": no such file";
    std::string field(2, '\0');
    // The complement differs from the recorded value in every bit: 1234h becomes EDCBh.
    put_little(field, 0, 2, static_cast<uint16_t>(~set.set_checksum));
    write(set.entries[0] + 2, field);
    return error_;
}

}  // namespace test
