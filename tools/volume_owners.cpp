// The owners of a volume's sectors, for the tools that name them: the boot
// sector's layout, the first FAT copy read whole, and the tree walked from
// the root with every live chain claimed for its path.
#include "volume_owners.h"

#include <algorithm>

#include "state/boot_sector.h"
#include "state/directory_entry.h"
#include "state/fat_entry.h"
#include "state/little_endian.h"

namespace {

// Bounds the recursion of walk_directory. Entries found at this depth are still named and claimed,
// but directories among them are not entered.
constexpr int deepest_directory = 64;

}  // namespace

// The order matters: the areas give the cluster count, the count helps to settle the FAT kind, the
// kind gives the entry width for read_fat, and the tree walk needs both the FAT and a sized
// cluster_owner_.
bool VolumeOwners::load(pc::Drive& drive) {
    uint8_t boot[512];
    if (drive.read(0, boot, sizeof boot) != pc::status_ok) return false;
    sector_size_ = le16(boot + boot_bytes_per_sector);
    per_cluster_ = boot[boot_sectors_per_cluster];
    // The cluster size and the FAT size are divisors later, here and in owner_of, so zero must be
    // refused.
    const bool sizes_usable = is_sector_size(sector_size_) && per_cluster_ != 0 &&
                              boot[boot_fat_count] != 0 && boot_sectors_per_fat_copy(boot) != 0;
    if (!sizes_usable) return false;
    const FatAreas areas = boot_fat_areas(boot, sector_size_);
    reserved_ = areas.reserved_sectors;
    fat_count_ = areas.fat_count;
    root_entries_ = areas.root_entries;
    fat_sectors_ = areas.sectors_per_fat;
    first_data_ = areas.data_start;
    // A boot sector may claim more than the image holds.
    const uint64_t total =
        std::min<uint64_t>(boot_volume_sectors(boot), drive.size() / sector_size_);
    // Without this the unsigned subtraction below would wrap to a huge cluster count.
    if (total <= first_data_) return false;
    // A part cluster at the end is dropped. A 1.44 MB floppy has 2880 sectors with data from
    // sector 33, which gives 2847 clusters.
    clusters_ = (total - first_data_) / per_cluster_;
    kind_ = boot_fat_kind(boot, clusters_);
    root_cluster_ =
        kind_ == VolumeKind::fat32 ? le32(boot + boot_fat32_root_cluster) & fat32_cluster_mask : 0;
    if (!read_fat(drive)) return false;
    // Cluster numbers start at 2, so two extra slots let the number itself serve as the index.
    cluster_owner_.assign(clusters_ + 2, 0);
    walk_root(drive);
    return true;
}

bool VolumeOwners::read_fat(pc::Drive& drive) {
    // Only the entries of the volume's clusters are needed.
    const uint64_t needed =
        fat_entry_offset(static_cast<uint32_t>(clusters_ + 2), fat_width_of(kind_)) + 4;
    // For that floppy the need is 4273 + 4 = 4277 bytes, less than the 4608 of its 9 FAT sectors.
    // A FAT too small for the volume limits the read instead.
    const uint64_t bytes = std::min<uint64_t>(uint64_t{fat_sectors_} * sector_size_, needed);
    fat_.assign(bytes + 4, 0);
    return drive.read(uint64_t{reserved_} * sector_size_, fat_.data(), bytes) == pc::status_ok;
}

// Returns 0 for everything that is not a link to a further cluster. The chain loops stop on it
// because they require at least 2.
uint32_t VolumeOwners::next_cluster(uint32_t cluster) const {
    const FatWidth width = fat_width_of(kind_);
    const uint32_t value = fat_entry_in(fat_.data(), fat_.size(), cluster, width);
    const uint32_t limit = static_cast<uint32_t>(clusters_ + 2);
    return fat_entry_meaning(cluster, value, width, limit) == FatEntryMeaning::next ? value : 0;
}

// The first path to reach a cluster keeps it. An empty file, with first cluster 0, claims nothing.
void VolumeOwners::claim_chain(uint32_t first_cluster, size_t path_index) {
    // A loop, or a chain that runs into one claimed before, ends the claim.
    for (uint32_t c = first_cluster; c >= 2 && c < cluster_owner_.size(); c = next_cluster(c)) {
        if (cluster_owner_[c] != 0) return;
        cluster_owner_[c] = static_cast<uint32_t>(path_index + 1);
    }
}

std::vector<uint8_t> VolumeOwners::read_chain(pc::Drive& drive, uint32_t first_cluster) {
    std::vector<uint8_t> bytes;
    const size_t cluster_bytes = size_t{per_cluster_} * sector_size_;
    uint64_t links = 0;
    // The claims cannot stop a loop here, since the directory's own chain is already claimed when
    // it is read. Counting links does, as a chain without repeats has at most clusters_ of them.
    for (uint32_t c = first_cluster; c >= 2 && c < clusters_ + 2 && links++ <= clusters_;
         c = next_cluster(c)) {
        const size_t at = bytes.size();
        bytes.resize(at + cluster_bytes);
        const uint64_t sector = first_data_ + uint64_t{c - 2} * per_cluster_;
        if (drive.read(sector * sector_size_, bytes.data() + at, cluster_bytes) != pc::status_ok) {
            // Drops the cluster that failed and returns the ones before it.
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

void VolumeOwners::take_entries(pc::Drive& drive, const std::vector<uint8_t>& sectors,
                                const std::string& path, int depth) {
    const FatWidth width = fat_width_of(kind_);
    for (size_t at = 0; at + entry_size <= sectors.size(); at += entry_size) {
        const DirectoryEntryFields e = decode_directory_entry(sectors.data() + at, width);
        // An unused entry marks the end of a FAT directory, so what follows it is not read.
        if (e.kind == EntryKind::unused) return;
        // The "." and ".." entries point at the directory itself and its parent and would lead the
        // walk back up.
        if (e.kind != EntryKind::live || e.name[0] == '.') continue;
        const std::string name = path.empty() ? e.name : path + "\\" + e.name;
        paths_.push_back(name);
        // This must be tested before claim_chain runs, because afterwards the entry's own claim
        // would look like an earlier one.
        const bool claimed = e.first_cluster >= 2 && e.first_cluster < cluster_owner_.size() &&
                             cluster_owner_[e.first_cluster] != 0;
        if (claimed) continue;  // a cross-linked or looping tree is walked once
        claim_chain(e.first_cluster, paths_.size() - 1);
        if ((e.attributes & attribute_directory) != 0 && depth < deepest_directory)
            walk_directory(drive, e.first_cluster, name, depth + 1);
    }
}

void VolumeOwners::walk_directory(pc::Drive& drive, uint32_t first_cluster, const std::string& path,
                                  int depth) {
    take_entries(drive, read_chain(drive, first_cluster), path, depth);
}

void VolumeOwners::walk_root(pc::Drive& drive) {
    if (kind_ == VolumeKind::fat32) {
        // The FAT32 root is an ordinary cluster chain, so it takes the first place in paths_, the
        // index 0 passed to claim_chain. The walk gets an empty path so that names below it carry
        // no prefix.
        paths_.push_back("root directory");
        claim_chain(root_cluster_, 0);
        walk_directory(drive, root_cluster_, "", 0);
        return;
    }
    std::vector<uint8_t> root(size_t{root_entries_} * entry_size);
    // On FAT12 and FAT16 the root is a fixed area behind the FAT copies: 1 + 2 * 9 = 19 on the
    // floppy above. It has no clusters to claim, so owner_of knows it by position.
    const uint64_t start = reserved_ + uint64_t{fat_count_} * fat_sectors_;
    if (drive.read(start * sector_size_, root.data(), root.size()) != pc::status_ok) return;
    take_entries(drive, root, "", 0);
}

// The areas are tested in disk order, so each test relies on the ones before it. With one reserved
// sector and 9 per FAT, sector 10 gives (10 - 1) / 9 + 1, which is "FAT 2".
std::string VolumeOwners::owner_of(uint64_t logical_sector) const {
    if (logical_sector == 0) return "boot sector";
    if (logical_sector < reserved_) return "reserved sectors";
    const uint64_t fats_end = reserved_ + uint64_t{fat_count_} * fat_sectors_;
    if (logical_sector < fats_end)
        return "FAT " + std::to_string((logical_sector - reserved_) / fat_sectors_ + 1);
    if (logical_sector < first_data_) return "root directory";
    // The reverse of the sum in read_chain: with data from sector 33 and one sector per cluster,
    // sector 36 is cluster 5.
    const uint64_t cluster = (logical_sector - first_data_) / per_cluster_ + 2;
    // Sectors behind the last whole cluster fall outside the table and also count as free.
    if (cluster >= cluster_owner_.size() || cluster_owner_[cluster] == 0) return "(free)";
    return paths_[cluster_owner_[cluster] - 1];
}
