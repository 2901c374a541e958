/*
 * Finds the clusters whose entries are not the same in every compared FAT copy, follows each
 * file's chain through each copy to see which length fits its size, and turns the result into page
 * lines. The search borrows the FAT copy in memory and reads the others, collects the differing
 * clusters in rising order, then walks the chains and looks their clusters up in that order to
 * mark owners. The bytes of the copies are released before it returns, but the result keeps
 * pointers to the FileRecords, which must outlive it. The result's two blocks belong to the caller
 * until release_fat_differences.
 */
#include "fat/fat_differences.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fat/directory.h"
#include "fat/entry_decode.h"
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "platform/memory.h"
#include "state/disc_state.h"
#include "state/saved_position.h"

namespace {

// The bytes of every compared copy; the copy in use is the FAT copy itself.
struct CopyBytes {
    const uint8_t* bytes[compared_copies_max] = {};
    // Only the blocks allocated here, null for a borrowed copy, so that releasing them never frees
    // disc.fat.fat_copy.
    uint8_t* owned[compared_copies_max] = {};
    uint32_t size = 0;
};

void release_copies(CopyBytes& copies) {
    for (uint8_t*& block : copies.owned) {
        release_block(block);
        block = nullptr;
    }
}

// 1 read, 0 out of memory.
int16_t read_copies(uint16_t count, CopyBytes& copies, uint32_t& unreadable) {
    copies.size = disc.fat.fat_copy_size;
    const uint32_t sectors = copies.size / disc.geometry.bytes_per_sector;
    for (uint16_t copy = 0; copy < count; ++copy) {
        if (copy == disc.fat.fat_in_use && disc.fat.fat_copy != nullptr) {
            copies.bytes[copy] = disc.fat.fat_copy;
            continue;
        }
        copies.owned[copy] =
            static_cast<uint8_t*>(allocate_block(std::max<uint32_t>(copies.size, 1)));
        if (copies.owned[copy] == nullptr) return 0;
        // An unreadable sector arrives as zeros, so its entries count as differing wherever
        // another copy has a nonzero one.
        unreadable += read_fat_copy(copy, copies.owned[copy], sectors);
        copies.bytes[copy] = copies.owned[copy];
    }
    return 1;
}

uint32_t entry_of(const CopyBytes& copies, uint16_t copy, uint32_t cluster) {
    const FatWidth width = disc_fat_width();
    const uint32_t offset = fat_entry_offset(cluster, width);
    // An entry that does not fit in the bytes reads as 0, which also ends a chain. In a FAT16
    // table of 1,024 bytes cluster 511 takes bytes 1,022 and 1,023, while cluster 512 would need
    // bytes up to 1,025.
    if (uint64_t{offset} + fat_entry_length(width) > copies.size) return 0;
    return fat_entry_value(copies.bytes[copy] + offset, cluster, width);
}

bool differs(const CopyBytes& copies, uint16_t count, uint32_t cluster) {
    const uint32_t first = entry_of(copies, 0, cluster);
    for (uint16_t copy = 1; copy < count; ++copy)
        if (entry_of(copies, copy, cluster) != first) return true;
    return false;
}

// The differing clusters, in order. false when memory ran out.
bool collect_clusters(const CopyBytes& copies, FatDifferences& found) {
    // Counts first so that the block is exactly as large as the rows the second pass writes; both
    // passes see the same bytes and so find the same clusters.
    uint32_t count = 0;
    for (uint32_t c = 2; c < disc.fat.cluster_limit; ++c)
        if (differs(copies, found.copies, c)) ++count;
    if (count == 0) return true;
    found.clusters =
        static_cast<DifferingCluster*>(allocate_block(sizeof(DifferingCluster) * count));
    if (found.clusters == nullptr) return false;
    for (uint32_t c = 2; c < disc.fat.cluster_limit; ++c) {
        if (!differs(copies, found.copies, c)) continue;
        DifferingCluster& row = found.clusters[found.cluster_count++];
        // Clears the fresh memory: walk_chain takes a null owner as not yet named.
        row = DifferingCluster{};
        row.cluster = c;
        for (uint16_t copy = 0; copy < found.copies; ++copy)
            row.entries[copy] = entry_of(copies, copy, c);
    }
    return true;
}

// Binary search, which works because collect_clusters stores the rows in rising cluster order.
DifferingCluster* differing(FatDifferences& found, uint32_t cluster) {
    DifferingCluster* end = found.clusters + found.cluster_count;
    DifferingCluster* at =
        std::lower_bound(found.clusters, end, cluster,
                         [](const DifferingCluster& row, uint32_t c) { return row.cluster < c; });
    return at != end && at->cluster == cluster ? at : nullptr;
}

// Walks the chain from `first` in one copy, naming the file as the owner of
// the differing clusters on it. True when it touched one.
bool walk_chain(const CopyBytes& copies, uint16_t copy, DifferingFile& file,
                FatDifferences& found) {
    bool touched = false;
    uint32_t length = 0;
    // The start comes from the file and is the same for every copy. Free entries and end marks
    // both fall outside 2 to cluster_limit - 1 and stop the walk.
    uint32_t c = file.first_cluster;
    // A chain longer than the volume's clusters loops.
    while (c >= 2 && c < disc.fat.cluster_limit && length < disc.fat.cluster_limit) {
        ++length;
        if (DifferingCluster* row = differing(found, c)) {
            // The first file to reach a cluster keeps it in that copy; a later one crossing it is
            // still touched but not named as owner.
            if (row->owners[copy] == nullptr) row->owners[copy] = file.record;
            touched = true;
        }
        c = entry_of(copies, copy, c);
    }
    file.chain_clusters[copy] = length;
    // With a limit of 100 there are 98 clusters, 2 to 99, so a chain without a loop cannot count
    // to 100; reaching it proves a loop.
    file.loops[copy] = length == disc.fat.cluster_limit;
    return touched;
}

uint32_t clusters_for(uint32_t size) {
    const uint64_t bytes = uint64_t{disc.fat.sectors_per_cluster} * disc.geometry.bytes_per_sector;
    // Rounds up in 64 bits, so a size near 2^32 does not wrap: with 1,024-byte clusters 1,025
    // bytes need 2 and 0 bytes need 0.
    return static_cast<uint32_t>((size + bytes - 1) / bytes);
}

// A first cluster of a collected file or directory: its record starts there.
bool is_chain_head(uint32_t cluster) {
    return live_owner(cluster) != nullptr && previous_in_chain(cluster) == 0;
}

bool collect_files(const CopyBytes& copies, FatDifferences& found) {
    uint32_t heads = 0;
    for (uint32_t c = 2; c < disc.fat.cluster_limit; ++c)
        if (is_chain_head(c)) ++heads;
    if (heads == 0 || found.cluster_count == 0) return true;
    found.files = static_cast<DifferingFile*>(allocate_block(sizeof(DifferingFile) * heads));
    if (found.files == nullptr) return false;
    for (uint32_t c = 2; c < disc.fat.cluster_limit; ++c) {
        if (!is_chain_head(c)) continue;
        // The slot is filled on trial: file_count moves on only when the chain met a differing
        // cluster, otherwise the next head overwrites it.
        DifferingFile& file = found.files[found.file_count];
        file = DifferingFile{};
        file.record = live_owner(c);
        file.first_cluster = c;
        file.directory = is_directory_cluster(c);
        file.wanted = file.directory ? 0 : clusters_for(file.record->size);
        bool touched = false;
        // Every copy is walked even after one touched, since the verdict needs each copy's length;
        // || would skip the rest.
        for (uint16_t copy = 0; copy < found.copies; ++copy)
            touched |= walk_chain(copies, copy, file, found);
        if (touched) ++found.file_count;
    }
    return true;
}

// "FAT 1", "FAT 1 and FAT 2", "FAT 1, FAT 2 and FAT 3": the copies `pick` takes.
template <typename Pick>
int copy_names(const DifferingFile& file, uint16_t copies, Pick pick, char* text, size_t size) {
    int named = 0;
    int total = 0;
    // The total is needed beforehand to tell where "and" goes: of 3 names the second gets ", " and
    // the third " and ".
    for (uint16_t copy = 0; copy < copies; ++copy) total += pick(file, copy) ? 1 : 0;
    text[0] = '\0';
    for (uint16_t copy = 0; copy < copies; ++copy) {
        if (!pick(file, copy)) continue;
        const char* joint = named == 0 ? "" : named == total - 1 ? " and " : ", ";
        const size_t length = std::strlen(text);
        std::snprintf(text + length, size - length, "%sFAT %u", joint, copy + 1u);
        ++named;
    }
    return total;
}

// " (3)", " (3, a loop)": each picked copy's chain length.
template <typename Pick>
void chain_lengths(const DifferingFile& file, uint16_t copies, Pick pick, char* text, size_t size) {
    std::snprintf(text, size, " (");
    bool first = true;
    for (uint16_t copy = 0; copy < copies; ++copy) {
        if (!pick(file, copy)) continue;
        const size_t length = std::strlen(text);
        // The count of a looped chain is only the walk's cap, so the words stand in its place.
        if (file.loops[copy])
            std::snprintf(text + length, size - length, "%sa loop", first ? "" : ", ");
        else
            std::snprintf(text + length, size - length, "%s%u", first ? "" : ", ",
                          static_cast<unsigned>(file.chain_clusters[copy]));
        first = false;
    }
    const size_t length = std::strlen(text);
    std::snprintf(text + length, size - length, ")");
}

// A directory has no size to agree with: "DOCS <DIR>: 2 clusters in FAT 1,
// 1 in FAT 2".
void add_directory_line(const DifferingFile& file, uint16_t copies, const char* name,
                        PageLines& page) {
    char text[96];
    int length = std::snprintf(text, sizeof text, "%s <DIR>: ", name);
    for (uint16_t copy = 0; copy < copies; ++copy) {
        const char* separator = copy == 0 ? "" : ", ";
        const unsigned count = static_cast<unsigned>(file.chain_clusters[copy]);
        const char* what = copy != 0 ? "" : count == 1 ? " cluster" : " clusters";
        if (file.loops[copy])
            length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                    "%sa loop in FAT %u", separator, copy + 1u);
        else
            length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                    "%s%u%s in FAT %u", separator, count, what, copy + 1u);
        // snprintf returns the length it wanted, so `length` can pass the buffer's end; stopping
        // here keeps the next size subtraction from wrapping.
        if (length >= static_cast<int>(sizeof text)) break;
    }
    add_page_line(page, file.first_cluster, "%s", text);
}

void add_verdict(const DifferingFile& file, uint16_t copies, PageLines& page) {
    char name[40];
    file_list_name(*file.record, name, sizeof name);
    // A loop never agrees, whatever its count.
    const auto agrees = [](const DifferingFile& f, uint16_t copy) {
        return !f.loops[copy] && f.chain_clusters[copy] == f.wanted;
    };
    const auto disagrees = [&](const DifferingFile& f, uint16_t copy) { return !agrees(f, copy); };
    const auto every = [](const DifferingFile&, uint16_t) { return true; };
    char agreeing[48], others[48], lengths[48];
    // Directories leave before the sizes are compared, as collect_files set their `wanted` to 0.
    if (file.directory) {
        add_directory_line(file, copies, name, page);
        return;
    }
    const int agreeing_count = copy_names(file, copies, agrees, agreeing, sizeof agreeing);
    const int other_count = copy_names(file, copies, disagrees, others, sizeof others);
    const unsigned wanted = static_cast<unsigned>(file.wanted);
    const char* plural = wanted == 1 ? "" : "s";
    if (agreeing_count == 0) {
        chain_lengths(file, copies, every, lengths, sizeof lengths);
        add_page_line(page, file.first_cluster,
                      "%s: no FAT agrees with its size (%u cluster%s): %s%s", name, wanted, plural,
                      others, lengths);
        return;
    }
    // Chains of the same length can still run through different clusters, so a file may get here
    // with every copy agreeing.
    if (other_count == 0) {
        add_page_line(page, file.first_cluster, "%s: %s agree%s with its size (%u cluster%s)", name,
                      agreeing, agreeing_count == 1 ? "s" : "", wanted, plural);
        return;
    }
    // With 3 clusters wanted and chains of 3 and 2 the line ends "FAT 1 agrees with its size (3
    // clusters), FAT 2 does not (2)".
    chain_lengths(file, copies, disagrees, lengths, sizeof lengths);
    add_page_line(page, file.first_cluster,
                  "%s: %s agree%s with its size (%u cluster%s), %s do%s not%s", name, agreeing,
                  agreeing_count == 1 ? "s" : "", wanted, plural, others,
                  other_count == 1 ? "es" : "", lengths);
}

// "  0005  FAT 1: 0006 STORY.TXT     FAT 2: FFF  -"
void add_cluster_line(const DifferingCluster& row, uint16_t copies, PageLines& page) {
    const int digits = fat_value_digits(disc_fat_width());
    char text[160];
    int length = std::snprintf(text, sizeof text, "  %04X ", static_cast<unsigned>(row.cluster));
    // An item is 29 characters with an eight-digit value and a padded name, so one begun below 80
    // ends well inside the 160 bytes; the line is then cut to 79.
    for (uint16_t copy = 0; copy < copies && length < 80; ++copy) {
        char name[13] = "-";
        if (row.owners[copy] != nullptr) file_list_name(*row.owners[copy], name, sizeof name);
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                " FAT %u: %0*X %-12s", copy + 1u, digits,
                                static_cast<unsigned>(row.entries[copy]), name);
    }
    text[79] = '\0';
    // Trailing blanks of the last name go.
    for (size_t end = std::strlen(text); end > 0 && text[end - 1] == ' '; --end)
        text[end - 1] = '\0';
    add_page_line(page, row.cluster, "%s", text);
}

bool owned_by(const DifferingCluster& row, uint16_t copies, const FileRecord* record) {
    for (uint16_t copy = 0; copy < copies; ++copy)
        if (row.owners[copy] == record) return true;
    return false;
}

}  // namespace

int16_t find_fat_differences(FatDifferences& found) {
    // Overwritten without a release: a result still holding blocks must be released first.
    found = FatDifferences{};
    found.copies = std::min(disc.fat.fat_count, compared_copies_max);
    if (found.copies < 2 || !has_cluster_map()) return 1;
    CopyBytes copies;
    // read_fat_copy moves the position, so it is saved around the reads and put back even when
    // memory runs out.
    save_position();
    const int16_t read = read_copies(found.copies, copies, found.unreadable_sectors);
    restore_position();
    const bool done = read == 1 && collect_clusters(copies, found) && collect_files(copies, found);
    release_copies(copies);
    if (done) return 1;
    release_fat_differences(found);
    return 0;
}

void release_fat_differences(FatDifferences& found) {
    release_block(found.clusters);
    release_block(found.files);
    found = FatDifferences{};
}

void difference_lines(const FatDifferences& found, PageLines& page) {
    for (uint32_t f = 0; f < found.file_count; ++f) {
        const DifferingFile& file = found.files[f];
        add_verdict(file, found.copies, page);
        // A cluster owned by one file in FAT 1 and by another in FAT 2 is listed under both.
        for (uint32_t k = 0; k < found.cluster_count; ++k)
            if (owned_by(found.clusters[k], found.copies, file.record))
                add_cluster_line(found.clusters[k], found.copies, page);
    }
    bool header = false;
    for (uint32_t k = 0; k < found.cluster_count; ++k) {
        const DifferingCluster& row = found.clusters[k];
        if (!std::all_of(row.owners, row.owners + found.copies,
                         [](const FileRecord* owner) { return owner == nullptr; }))
            continue;
        // The heading waits for the first row without an owner, so it is left out when there are
        // none.
        if (!header) add_page_line(page, no_line_cluster, "In no file's chain in any copy:");
        header = true;
        add_cluster_line(row, found.copies, page);
    }
}
