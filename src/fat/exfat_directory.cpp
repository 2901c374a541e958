#include "fat/exfat_directory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/exfat_volume.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "fat/long_names.h"
#include "platform/code_page.h"
#include "platform/memory.h"
#include "state/disc_state.h"
#include "state/exfat_entry.h"
#include "state/little_endian.h"
#include "state/logical_sector.h"

namespace {

// A collected exFAT file: its record as the rest of the program reads it,
// and the lengths its stream extension gives.
struct ExfatRecord {
    FileRecord record;
    uint64_t valid_length;
    uint64_t data_length;
};
static_assert(std::is_standard_layout_v<ExfatRecord>);

// The records lie in blocks that never move, released together.
constexpr uint32_t records_per_block = 4096;
struct RecordBlock {
    RecordBlock* next;
    uint32_t used;
    ExfatRecord records[records_per_block];
};
RecordBlock* record_blocks = nullptr;

// A deleted file's clusters, as a run from `first`.
struct DeletedRun {
    uint32_t first;
    uint32_t count;
    const FileRecord* record;
    bool starts_file;  // the run holds the file's first cluster
};
DeletedRun* deleted_runs = nullptr;
uint32_t deleted_count = 0;
uint32_t deleted_capacity = 0;

// A table found in the root: where it lies and how long it is.
struct TableEntry {
    uint32_t first = 0;
    uint64_t length = 0;
    bool chained = true;
    uint32_t checksum = 0;  // the up-case table's
};
TableEntry bitmap_entry;
TableEntry upcase_entry;
uint8_t* bitmap = nullptr;
uint32_t bitmap_size = 0;
uint32_t in_use_count = 0;
UpcaseTable* upcase = nullptr;
const FileRecord* bitmap_owner = nullptr;
const FileRecord* upcase_owner = nullptr;
uint32_t broken_sets = 0;

// Directories still to walk (first clusters), a stack.
uint32_t* pending = nullptr;
uint32_t pending_count = 0;
uint32_t pending_capacity = 0;

uint64_t cluster_bytes() {
    return uint64_t{disc.fat.sectors_per_cluster} * disc.geometry.bytes_per_sector;
}

uint32_t clusters_of_length(uint64_t length) {
    const uint64_t clusters = (length + cluster_bytes() - 1) / cluster_bytes();
    return static_cast<uint32_t>(std::min<uint64_t>(clusters, disc.fat.cluster_limit));
}

ExfatRecord* take_record() {
    if (record_blocks == nullptr || record_blocks->used == records_per_block) {
        auto* block = static_cast<RecordBlock*>(allocate_block(sizeof(RecordBlock)));
        if (block == nullptr) return nullptr;
        block->next = record_blocks;
        block->used = 0;
        record_blocks = block;
    }
    return new (&record_blocks->records[record_blocks->used++]) ExfatRecord{};
}

// A record with no short name (blanks; E5h first when deleted) and the
// long name given.
FileRecord* make_record(const uint16_t* name, uint16_t count, bool deleted, uint64_t valid,
                        uint64_t length) {
    ExfatRecord* made = take_record();
    if (made == nullptr) return nullptr;
    FileRecord& record = made->record;
    std::memset(record.name, ' ', sizeof record.name + sizeof record.extension);
    if (deleted) record.name[0] = static_cast<char>(entry_deleted);
    record.size = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
    made->valid_length = valid;
    made->data_length = length;
    keep_long_name(record, name, count, 0);
    return &record;
}

// Gives a file's clusters to its record: a contiguous run for NoFatChain,
// else the FAT chain from its first cluster.
void map_clusters(uint32_t first, uint64_t length, bool chained, FileRecord* record, bool dir) {
    if (!is_data_cluster(first) || length == 0) return;
    if (chained)
        start_chain(first, record, dir);
    else
        map_contiguous_run(first, clusters_of_length(length), record, dir);
}

bool push_directory(uint32_t first) {
    if (pending_count == pending_capacity &&
        !grow_block(pending, pending_count, pending_capacity, 64))
        return false;
    pending[pending_count++] = first;
    return true;
}

bool note_deleted_run(uint32_t first, uint32_t count, const FileRecord* record, bool starts) {
    if (deleted_count == deleted_capacity &&
        !grow_block(deleted_runs, deleted_count, deleted_capacity, 64))
        return false;
    deleted_runs[deleted_count++] = DeletedRun{first, count, record, starts};
    return true;
}

// --- entry sets ---

// One set as it is gathered, entry by entry, across sectors and clusters.
struct SetBuilder {
    uint8_t entries[256 * exfat_entry_size];
    uint16_t count = 0;     // entries gathered
    uint16_t expected = 0;  // 0: no set open
};

// What a set says of its file.
struct SetFile {
    uint16_t name[exfat_name_max_units];
    uint16_t name_length;
    bool deleted;
    bool directory;
    bool chained;
    uint32_t first;
    uint64_t valid_length;
    uint64_t data_length;
};

// The file a complete set describes; false when its second entry is no
// stream extension.
bool read_set(const uint8_t* set, uint16_t entries, SetFile& file) {
    const uint8_t* stream = set + exfat_entry_size;
    if (entries < 2 || exfat_live_type(stream[0]) != exfat_stream_entry) return false;
    file.deleted = !exfat_entry_in_use(set[0]);
    file.directory = (le16(set + exfat_attributes) & exfat_attribute_directory) != 0;
    file.chained = (stream[exfat_stream_flags] & exfat_no_fat_chain) == 0;
    file.first = le32(stream + exfat_first_cluster);
    file.valid_length = le64(stream + exfat_stream_valid_length);
    file.data_length = le64(stream + exfat_entry_data_length);
    file.name_length = 0;
    const uint16_t wanted = stream[exfat_name_length];
    for (uint16_t k = 2; k < entries && file.name_length < wanted; ++k) {
        const uint8_t* entry = set + k * exfat_entry_size;
        if (exfat_live_type(entry[0]) != exfat_name_entry) break;
        for (uint16_t u = 0; u < exfat_name_entry_units && file.name_length < wanted; ++u)
            file.name[file.name_length++] = le16(entry + exfat_name_text + 2 * u);
    }
    return true;
}

// What a directory reader does with what it meets.
class DirectoryVisitor {
  public:
    virtual ~DirectoryVisitor() = default;
    // A complete set; false stops the directory.
    virtual bool set(const uint8_t* set, uint16_t entries) = 0;
    // A primary entry outside any set (bitmap, up-case table, label ...).
    virtual void primary(const uint8_t* /*entry*/) {}
};

// Feeds one entry to the builder; false at the end of the directory.
bool feed_entry(SetBuilder& builder, const uint8_t* entry, DirectoryVisitor& visitor) {
    const uint8_t type = entry[0];
    if (type == exfat_end_of_directory) return false;
    const bool primary = (type & 0x40) == 0;
    if (primary) builder.expected = 0;
    if (exfat_live_type(type) == exfat_file_entry) {
        builder.expected = static_cast<uint16_t>(1 + entry[exfat_secondary_count]);
        builder.count = 0;
    }
    if (builder.expected == 0) {
        if (primary && exfat_entry_in_use(type)) visitor.primary(entry);
        return true;
    }
    std::memcpy(builder.entries + builder.count * exfat_entry_size, entry, exfat_entry_size);
    if (++builder.count < builder.expected) return true;
    builder.expected = 0;
    return visitor.set(builder.entries, builder.count);
}

// Reads the sectors of the chain (or run) from `first` in order, as the
// ClusterMap links it, into the SectorBuffer, handing each to `take` until
// it answers false. 0, or -1 on a failed read.
template <typename Take>
int16_t read_chain_sectors(uint32_t first, Take take) {
    uint32_t cluster = first;
    for (uint32_t steps = 0; is_data_cluster(cluster) && steps < disc.fat.cluster_limit; ++steps) {
        const uint64_t start = first_sector_of_cluster(cluster);
        for (uint32_t s = 0; s < disc.fat.sectors_per_cluster; ++s) {
            go_to_logical_sector(static_cast<uint32_t>(start + s));
            if (read_current_sector() != 0) return -1;
            if (!take()) return 0;
        }
        cluster = next_in_chain(cluster);
    }
    return 0;
}

// Reads the directory whose chain (or run) starts at `first`. 0, or -1 on a
// failed read.
int16_t read_directory(uint32_t first, DirectoryVisitor& visitor) {
    SetBuilder builder;
    const uint16_t per_sector =
        static_cast<uint16_t>(disc.geometry.bytes_per_sector / exfat_entry_size);
    return read_chain_sectors(first, [&] {
        for (uint16_t e = 0; e < per_sector; ++e)
            if (!feed_entry(builder, sector_buffer + e * exfat_entry_size, visitor)) return false;
        return true;
    });
}

// --- the collection ---

class Collector : public DirectoryVisitor {
  public:
    bool out_of_memory = false;

    bool set(const uint8_t* set, uint16_t entries) override {
        SetFile file;
        if (!read_set(set, entries, file)) return true;
        if (!exfat_set_holds(set, entries)) {
            ++broken_sets;
            return true;
        }
        FileRecord* record = make_record(file.name, file.name_length, file.deleted,
                                         file.valid_length, file.data_length);
        if (record == nullptr) {
            out_of_memory = true;
            return false;
        }
        if (file.deleted) return note_deleted(file, record);
        append_file_record(record);
        if (file.directory)
            ++disc.directory.directory_count;
        else
            ++disc.directory.file_count;
        // A directory met before (a loop, or a cross-link) is not walked again.
        const bool walkable =
            file.directory && is_data_cluster(file.first) && !is_directory_cluster(file.first);
        map_clusters(file.first, file.data_length, file.chained, record, file.directory);
        if (walkable && !push_directory(file.first)) out_of_memory = true;
        return !out_of_memory;
    }

    void primary(const uint8_t* entry) override {
        TableEntry* table = nullptr;
        if (entry[0] == exfat_bitmap_entry) {
            // The second bitmap (TexFAT) belongs to the second FAT.
            if ((entry[1] & 1) != (disc.fat.fat_in_use & 1) && bitmap_entry.first != 0) return;
            table = &bitmap_entry;
        } else if (entry[0] == exfat_upcase_entry) {
            table = &upcase_entry;
        } else {
            return;
        }
        table->first = le32(entry + exfat_first_cluster);
        table->length = le64(entry + exfat_entry_data_length);
        table->chained = fat_entry(table->first) != 0;
        table->checksum = le32(entry + exfat_table_checksum);
    }

  private:
    // A deleted file's clusters: its run, or along the FAT from its first
    // cluster for as many clusters as its length takes. A driver that frees
    // a chain clears its FAT entries: past a cleared entry the file is taken
    // to go on in the next cluster, as an undelete guesses.
    bool note_deleted(const SetFile& file, const FileRecord* record) {
        if (!is_data_cluster(file.first) || file.data_length == 0) return true;
        const uint32_t clusters = clusters_of_length(file.data_length);
        if (!file.chained) return note_run(file.first, clusters, record, true);
        uint32_t cluster = file.first;
        uint32_t run_first = cluster;
        uint32_t run_count = 0;
        for (uint32_t k = 0; k < clusters && is_data_cluster(cluster); ++k) {
            if (cluster != run_first + run_count) {
                if (!note_run(run_first, run_count, record, run_first == file.first)) return false;
                run_first = cluster;
                run_count = 0;
            }
            ++run_count;
            const uint32_t next = fat_entry(cluster);
            cluster = next == 0 ? cluster + 1 : next;
        }
        return note_run(run_first, run_count, record, run_first == file.first);
    }

    bool note_run(uint32_t first, uint32_t count, const FileRecord* record, bool starts) {
        if (note_deleted_run(first, count, record, starts)) return true;
        out_of_memory = true;
        return false;
    }
};

const uint16_t bitmap_name[] = {'(', 'a', 'l', 'l', 'o', 'c', 'a', 't', 'i', 'o',
                                'n', ' ', 'b', 'i', 't', 'm', 'a', 'p', ')'};
const uint16_t upcase_name[] = {'(', 'u', 'p', '-', 'c', 'a', 's', 'e',
                                ' ', 't', 'a', 'b', 'l', 'e', ')'};

// Reads `length` bytes of a table along its clusters into `into`. 0, or -1
// on a failed read.
int16_t read_table(uint32_t first, uint64_t length, uint8_t* into) {
    if (length == 0) return 0;
    uint64_t done = 0;
    return read_chain_sectors(first, [&] {
        const uint64_t take = std::min<uint64_t>(disc.geometry.bytes_per_sector, length - done);
        std::memcpy(into + done, sector_buffer, take);
        done += take;
        return done < length;
    });
}

// Maps a table's clusters to its own record. Null when memory ran out.
const FileRecord* map_table(const TableEntry& table, const uint16_t* name, uint16_t count) {
    if (table.first == 0) return nullptr;
    FileRecord* record = make_record(name, count, false, table.length, table.length);
    if (record != nullptr) map_clusters(table.first, table.length, table.chained, record, false);
    return record;
}

int16_t load_bitmap() {
    bitmap_owner = map_table(bitmap_entry, bitmap_name, std::size(bitmap_name));
    const uint64_t wanted = (uint64_t{disc.fat.cluster_limit} - 2 + 7) / 8;
    const uint64_t size = std::min<uint64_t>(bitmap_entry.length, wanted);
    if (bitmap_owner == nullptr || size == 0) return bitmap_entry.first == 0 ? 1 : 0;
    bitmap = static_cast<uint8_t*>(allocate_block(size));
    if (bitmap == nullptr) return 0;
    bitmap_size = static_cast<uint32_t>(size);
    if (read_table(bitmap_entry.first, size, bitmap) != 0) return -1;
    for (uint32_t k = 0; k < bitmap_size; ++k) in_use_count += std::popcount(bitmap[k]);
    return 1;
}

// The volume's up-case table, when its checksum holds; without one, names
// fold as the default table folds them.
int16_t load_upcase() {
    upcase_owner = map_table(upcase_entry, upcase_name, std::size(upcase_name));
    if (upcase_entry.first == 0) return 1;
    if (upcase_owner == nullptr) return 0;
    const uint64_t size = std::min<uint64_t>(upcase_entry.length, 2 * 65536 + 4);
    auto* bytes = static_cast<uint8_t*>(allocate_block(size));
    if (bytes == nullptr) return 0;
    int16_t result = read_table(upcase_entry.first, size, bytes) == 0 ? 1 : -1;
    const bool holds = size == upcase_entry.length &&
                       exfat_table_checksum_of(bytes, size) == upcase_entry.checksum;
    if (result == 1 && holds) {
        upcase = static_cast<UpcaseTable*>(allocate_block(sizeof(UpcaseTable)));
        if (upcase != nullptr) expand_upcase(bytes, size, *upcase);
        if (upcase == nullptr) result = 0;
    }
    release_block(bytes);
    return result;
}

void sort_deleted_runs() {
    // A stable sort keeps the walk's first set first among runs of one start.
    std::stable_sort(deleted_runs, deleted_runs + deleted_count,
                     [](const DeletedRun& a, const DeletedRun& b) { return a.first < b.first; });
}

int16_t walk_tree() {
    Collector collector;
    const uint32_t root = disc.fat.root_cluster;
    start_chain(root, nullptr, true);
    if (!push_directory(root)) return 0;
    while (pending_count > 0) {
        const uint32_t directory = pending[--pending_count];
        if (read_directory(directory, collector) != 0) return -1;
        if (collector.out_of_memory) return 0;
    }
    return 1;
}

// --- finding a path ---

bool same_name(const uint16_t* name, uint16_t count, const char* typed, size_t length) {
    if (count != length) return false;
    for (uint16_t k = 0; k < count; ++k) {
        const auto code = static_cast<uint16_t>(unicode_of_cp437(static_cast<uint8_t>(typed[k])));
        if (exfat_upcase(code) != exfat_upcase(name[k])) return false;
    }
    return true;
}

class Finder : public DirectoryVisitor {
  public:
    Finder(const char* name, size_t length, bool deleted)
        : name_(name), length_(length), deleted_(deleted) {}
    bool found = false;
    SetFile file{};

    bool set(const uint8_t* set, uint16_t entries) override {
        SetFile candidate;
        if (!read_set(set, entries, candidate) || candidate.deleted != deleted_) return true;
        // A deleted file answers to its whole name after the "?", or, as on
        // FAT, to the "?" standing for its first letter.
        const bool named =
            same_name(candidate.name, candidate.name_length, name_, length_) ||
            (deleted_ && candidate.name_length > 0 &&
             same_name(candidate.name + 1, candidate.name_length - 1, name_, length_));
        if (!named) return true;
        file = candidate;
        found = true;
        return false;
    }

  private:
    const char* name_;
    size_t length_;
    bool deleted_;
};

}  // namespace

int16_t collect_exfat_tree() {
    release_exfat_tables();
    int16_t result = walk_tree();
    if (result == 1) result = load_bitmap();
    if (result == 1) result = load_upcase();
    release_block(pending);
    pending = nullptr;
    pending_count = pending_capacity = 0;
    sort_deleted_runs();
    return result;
}

void release_exfat_tables() {
    while (record_blocks != nullptr) {
        RecordBlock* next = record_blocks->next;
        release_block(record_blocks);
        record_blocks = next;
    }
    release_block(deleted_runs);
    deleted_runs = nullptr;
    deleted_count = deleted_capacity = 0;
    release_block(bitmap);
    bitmap = nullptr;
    bitmap_size = 0;
    in_use_count = 0;
    release_block(upcase);
    upcase = nullptr;
    bitmap_entry = TableEntry{};
    upcase_entry = TableEntry{};
    bitmap_owner = upcase_owner = nullptr;
    broken_sets = 0;
}

bool exfat_cluster_in_use(uint32_t cluster) {
    if (bitmap == nullptr || cluster < 2) return true;
    const uint32_t bit = cluster - 2;
    if (bit / 8 >= bitmap_size) return true;
    return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

const FileRecord* exfat_deleted_owner(uint32_t cluster) {
    if (!is_data_cluster(cluster) || live_owner(cluster) != nullptr ||
        exfat_cluster_in_use(cluster))
        return nullptr;
    const DeletedRun* begin = deleted_runs;
    const DeletedRun* end = deleted_runs + deleted_count;
    const DeletedRun* at = std::upper_bound(
        begin, end, cluster, [](uint32_t c, const DeletedRun& run) { return c < run.first; });
    // Runs of one start lie together; look back past the few that overlap.
    const FileRecord* owner = nullptr;
    for (int looked = 0; at != begin && looked < 64; ++looked) {
        --at;
        if (cluster - at->first < at->count) owner = at->record;
    }
    return owner;
}

const FileRecord* exfat_deleted_start(uint32_t cluster) {
    if (exfat_deleted_owner(cluster) == nullptr) return nullptr;
    const DeletedRun* begin = deleted_runs;
    const DeletedRun* end = deleted_runs + deleted_count;
    const DeletedRun* at = std::lower_bound(
        begin, end, cluster, [](const DeletedRun& run, uint32_t c) { return run.first < c; });
    for (; at != end && at->first == cluster; ++at)
        if (at->starts_file) return at->record;
    return nullptr;
}

const FileRecord* exfat_bitmap_record() {
    return bitmap_owner;
}

const FileRecord* exfat_upcase_record() {
    return upcase_owner;
}

uint32_t exfat_bitmap_cluster() {
    return bitmap_entry.first;
}

uint32_t exfat_upcase_cluster() {
    return upcase_entry.first;
}

uint32_t exfat_clusters_in_use() {
    return in_use_count;
}

uint32_t exfat_broken_sets() {
    return broken_sets;
}

uint64_t exfat_valid_length(const FileRecord& record) {
    return reinterpret_cast<const ExfatRecord&>(record).valid_length;
}

uint64_t exfat_data_length(const FileRecord& record) {
    return reinterpret_cast<const ExfatRecord&>(record).data_length;
}

uint16_t exfat_upcase(uint16_t character) {
    return upcase != nullptr ? upcase->upper[character]
                             : static_cast<uint16_t>(fold_name_case(character));
}

uint32_t find_exfat_path(const char* path) {
    if (!has_cluster_map()) return 0;
    uint32_t directory = disc.fat.root_cluster;
    for (;;) {
        size_t length = 0;
        while (path[length] != '\0' && !is_path_separator(path[length])) ++length;
        const bool last = path[length] == '\0';
        const bool deleted = last && length > 1 && path[0] == '?';
        Finder finder(path + (deleted ? 1 : 0), length - (deleted ? 1 : 0), deleted);
        if (read_directory(directory, finder) != 0 || !finder.found) return 0;
        if (!is_data_cluster(finder.file.first)) return 0;
        if (last) return finder.file.first;
        if (!finder.file.directory) return 0;
        directory = finder.file.first;
        path += length + 1;
    }
}
