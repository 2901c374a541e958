/*
 * Builds a FAT12 or FAT16 volume as a byte image in memory. A layout fixes the geometry, the
 * constructor writes the boot sector and the first two FAT entries, and the add calls then place
 * directories and files. An add normalises the path, creates missing parents, takes clusters,
 * fills them, links them in the FAT and last of all writes the directory entry. Beside the bytes,
 * used_ marks taken clusters and nodes_ maps normalised paths to chains and entry offsets, so both
 * must change together with the image. Public calls that can fail clear error_ first, then return
 * false with a message in it.
 */
#include "fat_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "state/boot_sector.h"
#include "state/directory_entry.h"
#include "state/fat_entry.h"

namespace fat_image {

namespace {

// Every entry is stamped 1 June 2024, 10:00:00, so images are reproducible.
constexpr uint16_t stamp_time = 10 << 11;
// The year since 1980 sits from bit 9 up, the month from bit 5 and the day in the low bits: 44 *
// 512 + 6 * 32 + 1 = 0x58C1.
constexpr uint16_t stamp_date = ((2024 - 1980) << 9) | (6 << 5) | 1;

// INT 18h (no bootable disc) then a jump to itself, and a line for whoever
// looks at the boot sector.
constexpr uint8_t boot_code[] = {0xCD, 0x18, 0xEB, 0xFE};
constexpr char boot_text[] = "MORVANE demo volume - not a system disc";

// Multi-byte fields on the volume are little-endian, so 0x1234 is stored as 34 12 whatever the
// host's byte order.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The result is the key used in nodes_ and deleted_, so callers must normalise before a lookup.
// "/sub/deep.txt" becomes SUB\DEEP.TXT, and a path of separators alone becomes the empty string,
// which is the root.
std::string normal_path(const std::string& path) {
    std::string p;
    for (char c : path) p += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    while (!p.empty() && p.front() == '\\') p.erase(p.begin());
    while (!p.empty() && p.back() == '\\') p.pop_back();
    return p;
}

// A name without a separator lies in the root, so its parent is the empty string, the root's own
// key.
std::string parent_of(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? "" : path.substr(0, cut);
}

std::string leaf_of(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string join(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "\\" + name;
}

// The bytes after the attribute are zeroed before the stamps, cluster and size go in; clearing
// them later would wipe those fields. The caller must pass an offset with a whole entry's room
// behind it.
void write_entry(std::vector<uint8_t>& b, size_t at, const uint8_t name[11], uint8_t attribute,
                 uint16_t cluster, uint32_t size) {
    std::memcpy(&b[at], name, entry_name_length + entry_extension_length);
    b[at + entry_attribute] = attribute;
    std::memset(&b[at + entry_attribute + 1], 0, entry_size - entry_attribute - 1);
    put16(b, at + entry_created_time, stamp_time);
    put16(b, at + entry_created_date, stamp_date);
    put16(b, at + entry_accessed_date, stamp_date);
    put16(b, at + entry_time, stamp_time);
    put16(b, at + entry_date, stamp_date);
    put16(b, at + entry_first_cluster, cluster);
    put32(b, at + entry_size_field, size);
}

}  // namespace

// Splits at the first dot and pads both parts with spaces: f.bin becomes F, seven spaces, BIN. The
// names . and .. fail because their base is empty, and a second dot fails too. On failure out
// holds only spaces.
bool short_name(const std::string& name, uint8_t out[11]) {
    std::memset(out, ' ', 11);
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string::npos) return false;
    for (const std::string* part : {&base, &ext})
        for (char c : *part)
            if (c == ' ' || c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20)
                return false;
    for (size_t i = 0; i < base.size(); ++i) out[i] = std::toupper(base[i]);
    for (size_t i = 0; i < ext.size(); ++i) out[8 + i] = std::toupper(ext[i]);
    return true;
}

FatLayout floppy_360_layout() {
    FatLayout l;
    l.sectors_per_track = 9;
    l.total_sectors = 720;
    l.sectors_per_cluster = 2;
    l.sectors_per_fat = 2;
    l.root_entries = 112;
    l.media = 0xFD;
    return l;
}

FatLayout floppy_1440_layout() {
    return FatLayout{};
}

// The FAT size is worked out last because it depends on the other fields, including the reserved
// sectors and FAT count that keep their FatLayout defaults.
FatLayout hard_disc_layout(uint32_t total, uint8_t sectors_per_cluster, uint16_t sectors_per_track,
                           uint16_t heads) {
    FatLayout l;
    l.sectors_per_track = sectors_per_track;
    l.heads = heads;
    l.total_sectors = total;
    l.sectors_per_cluster = sectors_per_cluster;
    l.root_entries = 512;
    l.media = 0xF8;
    l.fat16 = true;
    l.drive_number = 0x80;
    l.sectors_per_fat = fat_sectors_needed(total, l.bytes_per_sector, sectors_per_cluster,
                                           l.reserved_sectors, l.fat_count, l.root_entries, true);
    return l;
}

// The FAT size and the cluster count depend on each other, so the size is grown until it covers
// the clusters it leaves. For 2880 sectors of 512 bytes, one per cluster, 1 reserved, 2 FATs, 224
// root entries and FAT12, a guess of 1 leaves 2863 clusters that need 9 sectors. With 9 there are
// 2847 clusters, which still need 9, and 9 is returned.
uint16_t fat_sectors_needed(uint32_t total, uint16_t bytes_per_sector, uint8_t sectors_per_cluster,
                            uint16_t reserved, uint8_t fat_count, uint16_t root_entries,
                            bool fat16) {
    if (bytes_per_sector == 0 || sectors_per_cluster == 0) return 1;
    uint32_t root = (root_entries * entry_size + bytes_per_sector - 1) / bytes_per_sector;
    uint32_t fat = 1;
    for (;;) {
        uint32_t system = reserved + fat_count * fat + root;
        uint32_t clusters = total > system ? (total - system) / sectors_per_cluster : 0;
        uint32_t bytes = fat16 ? (clusters + 2) * 2 : ((clusters + 2) * 3 + 1) / 2;
        uint32_t need = (bytes + bytes_per_sector - 1) / bytes_per_sector;
        if (need <= fat) return static_cast<uint16_t>(fat);
        fat = need;
    }
}

// The order matters: fat16_ must be settled before allocation_limit(), which sizes used_ by the
// entry width, and bytes_ must have its full size before the boot sector and the FAT are written.
// A layout that does not ask for FAT16 still gets it when its cluster count calls for 16 bits.
FatVolume::FatVolume(const FatLayout& layout) : layout_(layout), fat16_(false) {
    fat16_ = layout.fat16 || small_fat_width(cluster_limit()) == FatWidth::bits_16;
    layout_.fat16 = fat16_;
    bytes_.assign(static_cast<size_t>(layout_.total_sectors) * layout_.bytes_per_sector, 0);
    used_.assign(allocation_limit(), false);
    write_boot_sector();
    // Entry 0 holds the media byte under all-ones high bits; entry 1 an end mark.
    const uint32_t end = fat_end_of_chain(width());
    set_fat(0, static_cast<uint16_t>((end & ~0xFFu) | layout_.media));
    set_fat(1, static_cast<uint16_t>(end));
    // The root is registered with an empty chain, which ends the recursion that creates parents
    // and makes the .. entry of a first-level directory hold cluster 0.
    nodes_[""].directory = true;
}

void FatVolume::write_boot_sector() {
    if (bytes_.size() < 0x3E + sizeof boot_code + sizeof boot_text) return;
    const FatLayout& l = layout_;
    // The short jump counts from the byte after its two-byte instruction: 2 + 0x3C = 0x3E, where
    // boot_code is copied below. Moving the code means changing this displacement too.
    const uint8_t jump[] = {0xEB, 0x3C, 0x90};
    std::memcpy(&bytes_[0], jump, 3);
    std::memcpy(&bytes_[3], "MORVANE ", 8);
    put16(bytes_, boot_bytes_per_sector, l.bytes_per_sector);
    bytes_[boot_sectors_per_cluster] = l.sectors_per_cluster;
    put16(bytes_, boot_reserved_sectors, l.reserved_sectors);
    bytes_[boot_fat_count] = l.fat_count;
    put16(bytes_, boot_root_entries, l.root_entries);
    // A total goes into just one of the two fields and the other is 0: 65,535 fits the 16-bit
    // field, while 65,536 leaves it 0 and goes into the 32-bit one.
    put16(bytes_, boot_total_sectors, l.total_sectors < 0x10000 ? l.total_sectors : 0);
    bytes_[boot_media] = l.media;
    put16(bytes_, boot_sectors_per_fat, l.sectors_per_fat);
    put16(bytes_, boot_sectors_per_track, l.sectors_per_track);
    put16(bytes_, boot_heads, l.heads);
    put32(bytes_, boot_hidden_sectors, l.hidden_sectors);
    put32(bytes_, boot_large_total_sectors, l.total_sectors < 0x10000 ? 0 : l.total_sectors);
    bytes_[boot_drive_number] = l.drive_number;
    bytes_[boot_extended_signature] = 0x29;
    put32(bytes_, boot_serial, l.serial);
    std::memcpy(&bytes_[boot_volume_label], "NO NAME    ", 11);
    std::memcpy(&bytes_[boot_file_system_type], fat16_ ? "FAT16   " : "FAT12   ", 8);
    std::memcpy(&bytes_[0x3E], boot_code, sizeof boot_code);
    std::memcpy(&bytes_[0x3E + sizeof boot_code], boot_text, sizeof boot_text);
    if (l.bytes_per_sector >= 512 && bytes_.size() >= 512) {
        bytes_[boot_signature] = 0x55;
        bytes_[boot_signature + 1] = 0xAA;
    }
}

uint16_t FatVolume::root_sector() const {
    return layout_.reserved_sectors + layout_.fat_count * layout_.sectors_per_fat;
}

uint16_t FatVolume::root_sector_count() const {
    if (layout_.bytes_per_sector == 0) return 0;
    return (layout_.root_entries * entry_size + layout_.bytes_per_sector - 1) /
           layout_.bytes_per_sector;
}

uint16_t FatVolume::first_data_sector() const {
    return root_sector() + root_sector_count();
}

// Returns one more than the highest cluster number, since numbering starts at 2; a result of 2
// means no clusters. Only whole tracks across all heads count: 730 sectors with 2 heads of 9 give
// 40 tracks, so 720 sectors are used and 10 are left out.
uint16_t FatVolume::cluster_limit() const {
    const FatLayout& l = layout_;
    if (l.heads == 0 || l.sectors_per_track == 0 || l.sectors_per_cluster == 0) return 2;
    uint16_t total = l.total_sectors < 0x10000 ? l.total_sectors : 0;
    uint16_t tracks = total / l.heads / l.sectors_per_track;
    uint16_t counted = l.sectors_per_track * l.heads * tracks;
    uint16_t data = counted - first_data_sector();
    return data / l.sectors_per_cluster + 2;
}

// A cluster may be handed out only if the geometry, the total sector count and the FAT itself all
// have room for it, so the smallest limit wins. A FAT12 table of 1024 bytes holds 1024 * 2 / 3 =
// 682 entries. The result becomes the size of used_, against which take_clusters checks its range.
uint16_t FatVolume::allocation_limit() const {
    const FatLayout& l = layout_;
    if (l.sectors_per_cluster == 0) return 2;
    uint32_t system = first_data_sector();
    uint32_t in_boot =
        l.total_sectors > system ? (l.total_sectors - system) / l.sectors_per_cluster : 0;
    uint32_t fat_bytes = static_cast<uint32_t>(l.sectors_per_fat) * l.bytes_per_sector;
    uint32_t in_fat = fat16_ ? fat_bytes / 2 : fat_bytes * 2 / 3;
    uint32_t limit = std::min({uint32_t{cluster_limit()}, in_boot + 2, in_fat, uint32_t{0xFFF0}});
    return static_cast<uint16_t>(std::max(limit, uint32_t{2}));
}

size_t FatVolume::cluster_bytes() const {
    return static_cast<size_t>(layout_.sectors_per_cluster) * layout_.bytes_per_sector;
}

// The cluster must be at least 2, the number of the first data cluster. With data from sector 33
// and one 512-byte sector per cluster, cluster 2 starts at byte 16,896 and cluster 3 at 17,408.
size_t FatVolume::cluster_offset(uint16_t cluster) const {
    return (first_data_sector() + static_cast<size_t>(cluster - 2) * layout_.sectors_per_cluster) *
           layout_.bytes_per_sector;
}

// Writes the entry into each FAT copy so that they stay equal; fat() reads the first one alone. An
// entry that does not fit in the table or the image is silently skipped. The check includes the
// byte after at because an entry reaches into two bytes.
void FatVolume::set_fat(uint16_t cluster, uint16_t value) {
    const size_t fat_bytes =
        static_cast<size_t>(layout_.sectors_per_fat) * layout_.bytes_per_sector;
    const size_t at = fat_entry_offset(cluster, width());
    if (at + 1 >= fat_bytes) return;
    for (unsigned copy = 0; copy < layout_.fat_count; ++copy) {
        size_t base = (layout_.reserved_sectors + copy * size_t{layout_.sectors_per_fat}) *
                      layout_.bytes_per_sector;
        if (base + at + 1 >= bytes_.size()) return;
        fat_entry_store(&bytes_[base + at], cluster, value, width());
    }
}

uint16_t FatVolume::fat(uint16_t cluster) const {
    size_t at = size_t{layout_.reserved_sectors} * layout_.bytes_per_sector +
                fat_entry_offset(cluster, width());
    if (at + 1 >= bytes_.size()) return 0;
    return static_cast<uint16_t>(fat_entry_value(&bytes_[at], cluster, width()));
}

// Returns false so that a caller can store the message and leave in one statement, or use it as
// the right side of an || test.
bool FatVolume::fail(const std::string& message) {
    error_ = message;
    return false;
}

// With a wanted list the clusters are taken in exactly that order and count is ignored; otherwise
// the lowest free ones are used. Marking comes after all checks, so a refused request leaves used_
// unchanged.
bool FatVolume::take_clusters(const std::vector<uint16_t>& wanted, size_t count,
                              std::vector<uint16_t>& chain) {
    chain.clear();
    if (!wanted.empty()) {
        for (uint16_t c : wanted) {
            if (c < 2 || c >= used_.size())
                return fail("cluster " + std::to_string(c) + " out of range");
            // The count catches a number listed twice in the same request, which used_ cannot show
            // yet because nothing has been marked.
            if (used_[c] || std::count(wanted.begin(), wanted.end(), c) > 1)
                return fail("cluster " + std::to_string(c) + " already taken");
        }
        chain = wanted;
    } else {
        while (lowest_free_ < used_.size() && used_[lowest_free_]) ++lowest_free_;
        // The scan may start at lowest_free_ because no free cluster lies below it; delete_entry
        // lowers it again when it frees one.
        for (size_t c = lowest_free_; c < used_.size() && chain.size() < count; ++c)
            if (!used_[c]) chain.push_back(static_cast<uint16_t>(c));
        if (chain.size() < count) return fail("disc full");
    }
    for (uint16_t c : chain) used_[c] = true;
    return true;
}

// A chain 5, 9, 7 stores 9 in entry 5, 7 in entry 9 and the end mark in entry 7. Rewriting the
// whole chain after it has grown turns the old end mark into a link.
void FatVolume::write_chain(const std::vector<uint16_t>& chain) {
    const uint16_t end = static_cast<uint16_t>(fat_end_of_chain(width()));
    for (size_t i = 0; i < chain.size(); ++i)
        set_fat(chain[i], i + 1 < chain.size() ? chain[i + 1] : end);
}

Node* FatVolume::directory_node(const std::string& path) {
    auto it = nodes_.find(path);
    return it != nodes_.end() && it->second.directory ? &it->second : nullptr;
}

// Creates a missing directory through add_directory, which calls back here for its own parent, so
// A\B\C makes A, then A\B, then itself.
bool FatVolume::ensure_directory(const std::string& path) {
    auto it = nodes_.find(path);
    if (it != nodes_.end())
        return it->second.directory || fail(path + " is a file, not a directory");
    return add_directory(path);
}

// Returns the byte offset of the next unused entry, or 0 on failure, as offset 0 belongs to the
// boot sector. Slots are handed out in order and a deleted entry's slot is not reused.
size_t FatVolume::take_slot(const std::string& directory_path) {
    Node* d = directory_node(directory_path);
    if (!d) return 0;
    // The root has a fixed area ahead of the data clusters and cannot grow, so it is full once
    // root_entries slots are used.
    if (directory_path.empty()) {
        if (d->entries_used >= layout_.root_entries) return 0;
        return size_t{root_sector()} * layout_.bytes_per_sector + d->entries_used++ * entry_size;
    }
    const size_t per_cluster = cluster_bytes() / entry_size;
    const size_t index = d->entries_used;
    if (per_cluster == 0) return 0;
    // A 512-byte cluster holds 16 entries, so index 16 asks for chain element 1 and a second
    // cluster is added when only one is there. It is zeroed before use because a first byte of 0
    // ends a directory listing.
    if (index / per_cluster >= d->chain.size()) {
        std::vector<uint16_t> more;
        if (!take_clusters({}, 1, more)) return 0;
        std::memset(&bytes_[cluster_offset(more[0])], 0, cluster_bytes());
        d->chain.push_back(more[0]);
        write_chain(d->chain);
    }
    ++d->entries_used;
    return cluster_offset(d->chain[index / per_cluster]) + (index % per_cluster) * entry_size;
}

bool FatVolume::add_entry(const std::string& path, bool directory,
                          const std::vector<uint16_t>& chain, uint32_t size) {
    uint8_t name[11];
    short_name(leaf_of(path), name);
    size_t at = take_slot(parent_of(path));
    // A reason already set by take_clusters, such as a full disc, is more exact than the general
    // message and is kept.
    if (at == 0) return error_.empty() ? fail("no free entry in the directory of " + path) : false;
    write_entry(bytes_, at, name, directory ? attribute_directory : attribute_archive,
                chain.empty() ? 0 : chain[0], size);
    Node& node = nodes_[path];
    node.directory = directory;
    node.chain = chain;
    node.entry_offset = at;
    // A new directory already holds . and .. in its first cluster, so its next free slot is index
    // 2.
    node.entries_used = directory ? 2 : 0;
    return true;
}

bool FatVolume::add_directory(const std::string& raw_path, const std::vector<uint16_t>& clusters) {
    error_.clear();
    const std::string path = normal_path(raw_path);
    uint8_t name[11];
    if (path.empty() || !short_name(leaf_of(path), name)) return fail("bad name: " + raw_path);
    if (nodes_.count(path)) return fail("already there: " + path);
    // Missing parents take their clusters before this directory does. If 5 is the lowest free
    // cluster, a new parent gets 5, and a list that asks for 5 here is then refused as already
    // taken.
    if (!ensure_directory(parent_of(path))) return false;
    std::vector<uint16_t> chain;
    if (!take_clusters(clusters, 1, chain)) return false;
    for (uint16_t c : chain) std::memset(&bytes_[cluster_offset(c)], 0, cluster_bytes());
    write_chain(chain);
    const Node* parent = directory_node(parent_of(path));
    const uint16_t parent_cluster = parent->chain.empty() ? 0 : parent->chain[0];
    const uint8_t dot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const uint8_t dotdot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    write_entry(bytes_, cluster_offset(chain[0]), dot, attribute_directory, chain[0], 0);
    write_entry(bytes_, cluster_offset(chain[0]) + entry_size, dotdot, attribute_directory,
                parent_cluster, 0);
    return add_entry(path, true, chain, 0);
}

bool FatVolume::add_file(const std::string& raw_path, const std::vector<uint8_t>& data,
                         const std::vector<uint16_t>& clusters) {
    error_.clear();
    const std::string path = normal_path(raw_path);
    uint8_t name[11];
    if (path.empty() || !short_name(leaf_of(path), name)) return fail("bad name: " + raw_path);
    if (nodes_.count(path)) return fail("already there: " + path);
    if (cluster_bytes() == 0) return fail("no cluster size");
    if (!ensure_directory(parent_of(path))) return false;
    // Rounds up to whole clusters: 70,000 bytes in 512-byte clusters need 137. An empty file needs
    // none, and its entry then holds first cluster 0.
    const size_t need = (data.size() + cluster_bytes() - 1) / cluster_bytes();
    if (!clusters.empty() && clusters.size() < need)
        return fail("data of " + path + " needs " + std::to_string(need) + " clusters");
    std::vector<uint16_t> chain;
    if (need > 0 || !clusters.empty())
        if (!take_clusters(clusters, need, chain)) return false;
    for (size_t i = 0; i < chain.size(); ++i) {
        size_t from = i * cluster_bytes();
        // Only the part of the data that falls in this cluster is copied and the rest is zeroed.
        // For 70,000 bytes the 137th cluster gets 368 bytes and 144 zeros; further clusters from a
        // longer list are linked but hold only zeros.
        size_t length = from < data.size() ? std::min(cluster_bytes(), data.size() - from) : 0;
        uint8_t* to = &bytes_[cluster_offset(chain[i])];
        if (length) std::memcpy(to, data.data() + from, length);
        std::memset(to + length, 0, cluster_bytes() - length);
    }
    write_chain(chain);
    return add_entry(path, false, chain, static_cast<uint32_t>(data.size()));
}

// The label fills all 11 bytes as one field and bypasses short_name, so spaces and dots are
// allowed. It gets no node, so find() does not see it.
bool FatVolume::set_volume_label(const std::string& label) {
    error_.clear();
    if (label.empty() || label.size() > 11) return fail("bad volume label: " + label);
    uint8_t name[11];
    std::memset(name, ' ', 11);
    for (size_t i = 0; i < label.size(); ++i) name[i] = std::toupper(label[i]);
    size_t at = take_slot("");
    if (at == 0) return fail("no free entry in the root directory");
    write_entry(bytes_, at, name, attribute_volume, 0, 0);
    if (bytes_.size() > boot_volume_label + 11u) std::memcpy(&bytes_[boot_volume_label], name, 11);
    return true;
}

bool FatVolume::delete_entry(const std::string& raw_directory, const std::string& name) {
    error_.clear();
    const std::string directory = normal_path(raw_directory);
    const std::string path = join(directory, normal_path(name));
    uint8_t short_form[11];
    if (!short_name(normal_path(name), short_form)) return fail("bad name: " + name);
    auto it = nodes_.find(path);
    // A name that was never added gets a fresh entry that is marked deleted at once, with no
    // clusters and size 0. This path adds no node for the name.
    if (it == nodes_.end()) {
        if (!ensure_directory(directory)) return false;
        size_t at = take_slot(directory);
        if (at == 0) return fail("no free entry in " + directory);
        write_entry(bytes_, at, short_form, attribute_archive, 0, 0);
        bytes_[at] = entry_deleted;
        return true;
    }
    // Only the first byte of the entry changes. The rest of the name, the first cluster and the
    // size stay readable, as do the data clusters until they are taken again.
    bytes_[it->second.entry_offset] = entry_deleted;
    for (uint16_t c : it->second.chain) {
        set_fat(c, 0);
        used_[c] = false;
        lowest_free_ = std::min<size_t>(lowest_free_, c);
    }
    // The trailing separator limits the match to what lies inside the directory: deleting SUB
    // moves SUB\DEEP.TXT but not SUBWAY.
    const std::string below = path + "\\";
    for (auto n = nodes_.begin(); n != nodes_.end();) {
        if (n->first == path || n->first.rfind(below, 0) == 0) {
            deleted_[n->first] = n->second;
            n = nodes_.erase(n);
        } else {
            ++n;
        }
    }
    return true;
}

// The 32 bytes go in as given, with no check of name, cluster or size. No node is made and no
// cluster is marked used, so the allocator knows nothing of a chain the entry points to.
bool FatVolume::add_raw_entry(const std::string& raw_directory, const std::vector<uint8_t>& entry) {
    error_.clear();
    const std::string directory = normal_path(raw_directory);
    if (entry.size() != entry_size) return fail("a raw entry has 32 bytes");
    if (!ensure_directory(directory)) return false;
    size_t at = take_slot(directory);
    if (at == 0) return fail("no free entry in " + directory);
    std::memcpy(&bytes_[at], entry.data(), entry_size);
    return true;
}

// A live node wins over a deleted one, so a name that was deleted and added again gives the new
// file. Deleted nodes keep the chain and entry offset they had.
const Node* FatVolume::find(const std::string& raw_path) const {
    const std::string path = normal_path(raw_path);
    auto it = nodes_.find(path);
    if (it != nodes_.end()) return &it->second;
    it = deleted_.find(path);
    return it != deleted_.end() ? &it->second : nullptr;
}

}  // namespace fat_image
