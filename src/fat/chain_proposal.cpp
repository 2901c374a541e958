/*
 * Guesses where a deleted file's data lies by taking the free clusters in ascending order from its
 * first one until its size is covered. A proposal keeps only its bounds and counts, not a list, so
 * membership and stepping ask the volume again which clusters are free; the answers hold only
 * while that does not change. The proposal functions reach the volume through ProposalVolume,
 * which fat_proposal_volume fills from the disc state. The first cluster of the file last entered
 * is remembered, so that a later cluster can be traced back to it.
 */
#include "fat/chain_proposal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "platform/message_format.h"
#include "state/disc_state.h"

namespace {

// The first cluster of the deleted file the user follows, or 0.
uint32_t followed_first = 0;

// Free: a FAT entry of 0, or on exFAT a clear bit of the allocation bitmap.
bool fat_cluster_free(uint32_t cluster) {
    const bool free = disc.fat.kind == VolumeKind::exfat ? !exfat_cluster_in_use(cluster)
                                                         : fat_entry(cluster) == 0;
    // A cluster that a live file owns is never proposed, even when its entry or bitmap bit says it
    // is free.
    return free && live_owner(cluster) == nullptr;
}

bool fat_starts_deleted_entry(uint32_t cluster) {
    return deleted_file_starting_at(cluster) != nullptr;
}

// Appends "013A" or "013A-013B" (after ", " when `text` holds a run already).
void append_run(char* text, size_t capacity, uint32_t start, uint32_t end) {
    const size_t length = std::strlen(text);
    const char* separator = length > 0 ? ", " : "";
    if (start == end)
        std::snprintf(text + length, capacity - length, "%s%04X", separator,
                      static_cast<unsigned>(start));
    else
        std::snprintf(text + length, capacity - length, "%s%04X-%04X", separator,
                      static_cast<unsigned>(start), static_cast<unsigned>(end));
}

// The runs in at most `room` characters: as many as fit with ", ..." after
// them when not all do.
void describe_runs(const ProposalVolume& volume, const ChainProposal& proposal, char* text,
                   size_t room) {
    constexpr char more[] = ", ...";
    char runs[128] = "";
    // With room for 20 characters and runs 0005-0007, 0009 and 000C-000D, the lengths grow to 9,
    // 15 and 26. The mark takes 5, so 15 is the last length that leaves space for it, and the
    // result is "0005-0007, 0009, ...".
    size_t fitting = 0;  // the length up to the last run that leaves room for `more`
    bool cut = false;
    uint32_t start = 0, end = 0;
    // Goes one past the last cluster, where taken is false, so that the final run is written out
    // too. A start of 0 means no run is open, as cluster numbers begin at 2.
    for (uint32_t c = proposal.first; c <= proposal.last + 1 && !cut; ++c) {
        const bool taken = c <= proposal.last && volume.is_free(c);
        if (taken && start != 0 && c == end + 1) {
            end = c;
            continue;
        }
        if (start != 0) {
            append_run(runs, sizeof runs, start, end);
            const size_t length = std::strlen(runs);
            if (length + sizeof more - 1 <= room) fitting = length;
            // A final run may use the whole room, since no mark follows it; only a text longer
            // than the room is cut.
            cut = length > room;
        }
        start = end = taken ? c : 0;
    }
    // Runs left unwritten when the walk stopped also need the mark.
    if (cut || start != 0) {
        runs[fitting] = '\0';
        std::snprintf(text, room + 1, "%s%s", runs, more);
        return;
    }
    std::snprintf(text, room + 1, "%s", runs);
}

}  // namespace

ChainProposal propose_chain(const ProposalVolume& volume, uint32_t first, uint32_t size) {
    ChainProposal proposal;
    proposal.first = first;
    proposal.size = size;
    const uint64_t cluster_bytes = std::max<uint32_t>(volume.bytes_per_cluster, 1);
    // 64-bit arithmetic keeps sizes near 4 GB from wrapping. A size of 5000 with clusters of 2048
    // bytes wants 7047 / 2048 = 3 clusters, and an empty file still wants one.
    proposal.wanted =
        static_cast<uint32_t>(std::max<uint64_t>(1, (size + cluster_bytes - 1) / cluster_bytes));
    uint32_t previous = 0;
    // A first cluster below 2 or beyond the limit leaves found at 0. Reaching the limit early
    // leaves found below wanted, which append_rest shows as a volume that ends short.
    for (uint32_t c = first; c >= 2 && c < volume.cluster_limit && proposal.found < proposal.wanted;
         ++c) {
        // Clusters in use are stepped over, on the assumption that the file went on behind them.
        if (!volume.is_free(c)) continue;
        // Only the first such start is kept. From there on the free clusters may belong to that
        // other file.
        if (c != first && proposal.other_entry == 0 && volume.starts_deleted_entry(c))
            proposal.other_entry = c;
        // A gap opens a new run: clusters 5, 6 and 9 make two.
        if (previous == 0 || c != previous + 1) ++proposal.runs;
        previous = proposal.last = c;
        ++proposal.found;
    }
    return proposal;
}

// Testing the bounds and the free state is enough, because propose_chain leaves out no free
// cluster between first and last.
bool in_proposal(const ProposalVolume& volume, const ChainProposal& proposal, uint32_t cluster) {
    return proposal.found != 0 && cluster >= proposal.first && cluster <= proposal.last &&
           volume.is_free(cluster);
}

uint32_t proposal_next(const ProposalVolume& volume, const ChainProposal& proposal,
                       uint32_t cluster) {
    if (!in_proposal(volume, proposal, cluster)) return 0;
    for (uint32_t c = cluster + 1; c <= proposal.last; ++c)
        if (volume.is_free(c)) return c;
    return 0;
}

uint32_t proposal_previous(const ProposalVolume& volume, const ChainProposal& proposal,
                           uint32_t cluster) {
    if (!in_proposal(volume, proposal, cluster)) return 0;
    // The decrement comes before the test, so the given cluster itself is passed over and the
    // first one is still tried.
    for (uint32_t c = cluster; c > proposal.first;)
        if (volume.is_free(--c)) return c;
    return 0;
}

void describe_proposal(const ProposalVolume& volume, const ChainProposal& proposal, char* text,
                       size_t capacity) {
    if (capacity == 0) return;
    char bytes[32];
    format_thousands(bytes, sizeof bytes, proposal.size);
    char tail[64];
    std::snprintf(tail, sizeof tail, " (%u cluster%s for %s bytes)",
                  static_cast<unsigned>(proposal.found), proposal.found == 1 ? "" : "s", bytes);
    const size_t tail_length = std::strlen(tail);
    // The tail with the count and size has priority over the runs. If it alone fills the buffer,
    // room becomes 0 instead of wrapping, and the runs come out empty.
    const size_t room = capacity - 1 > tail_length ? capacity - 1 - tail_length : 0;
    describe_runs(volume, proposal, text, room);
    std::snprintf(text + std::strlen(text), capacity - std::strlen(text), "%s", tail);
}

ProposalVolume fat_proposal_volume() {
    ProposalVolume volume;
    // Without a cluster map the limit of 0 makes propose_chain take nothing.
    volume.cluster_limit = has_cluster_map() ? disc.fat.cluster_limit : 0;
    volume.bytes_per_cluster =
        static_cast<uint32_t>(disc.fat.sectors_per_cluster) * disc.geometry.bytes_per_sector;
    volume.is_free = fat_cluster_free;
    volume.starts_deleted_entry = fat_starts_deleted_entry;
    return volume;
}

ChainProposal deleted_file_proposal(uint32_t first) {
    const FileRecord* record = deleted_file_starting_at(first);
    if (record == nullptr) return ChainProposal{};
    return propose_chain(fat_proposal_volume(), first, record->size);
}

const FileRecord* followed_deleted_file(uint32_t cluster, ChainProposal& proposal) {
    if (followed_first == 0) return nullptr;
    // Looked up again each time: a new collection may have freed the record.
    const FileRecord* record = deleted_file_starting_at(followed_first);
    if (record == nullptr) return nullptr;
    const ChainProposal followed = deleted_file_proposal(followed_first);
    // The caller's proposal is left untouched unless the cluster belongs to the followed file.
    if (!in_proposal(fat_proposal_volume(), followed, cluster)) return nullptr;
    proposal = followed;
    return record;
}

const FileRecord* deleted_file_at(uint32_t cluster, ChainProposal& proposal) {
    if (!is_data_cluster(cluster) || live_owner(cluster) != nullptr) return nullptr;
    // A deleted file's own first cluster wins over the file followed so far, and following
    // switches to it even if the old proposal also covers this cluster.
    if (const FileRecord* record = deleted_file_starting_at(cluster)) {
        followed_first = cluster;
        proposal = deleted_file_proposal(cluster);
        return record;
    }
    return followed_deleted_file(cluster, proposal);
}

// Gives 0 at either end of the file and when no file is found. For a deleted file the lookup can
// change which file is followed, so a step is not a pure query.
uint32_t step_in_file(uint32_t cluster, bool forwards) {
    if (!is_data_cluster(cluster)) return 0;
    if (live_owner(cluster) != nullptr)
        return forwards ? next_in_chain(cluster) : previous_in_chain(cluster);
    ChainProposal proposal;
    if (deleted_file_at(cluster, proposal) == nullptr) return 0;
    const ProposalVolume volume = fat_proposal_volume();
    return forwards ? proposal_next(volume, proposal, cluster)
                    : proposal_previous(volume, proposal, cluster);
}

// The remembered value is a bare cluster number, so if kept across a change of disc it could match
// an unrelated deleted file there.
void reset_chain_proposal() {
    followed_first = 0;
}
