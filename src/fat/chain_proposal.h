// Proposed chains for deleted files: a deleted entry still names its first
// cluster and its size, and its other clusters are taken to be the free ones
// that follow, in order, allocated ones skipped, until the size is covered.
// The rule is pure over what a volume answers (ProposalVolume), so any volume
// kind with a free-cluster test can use it; fat_proposal_volume() answers for
// the FAT in use. Reads the FAT copy and the deleted owners; never writes.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;

// What the rule asks of a volume.
struct ProposalVolume {
    uint32_t cluster_limit = 0;  // one past the last cluster
    uint32_t bytes_per_cluster = 0;
    bool (*is_free)(uint32_t cluster) = nullptr;
    // True for the first cluster of a deleted entry (a file of its own).
    bool (*starts_deleted_entry)(uint32_t cluster) = nullptr;
};

struct ChainProposal {
    uint32_t first = 0;   // the entry's first cluster
    uint32_t last = 0;    // the last cluster taken; 0 when none was
    uint32_t size = 0;    // bytes the entry gives
    uint32_t wanted = 0;  // clusters the size needs (at least one)
    uint32_t found = 0;   // clusters taken, at most `wanted`
    uint32_t runs = 0;    // runs of consecutive clusters among them
    // The first cluster of another deleted entry taken into the proposal, or 0.
    uint32_t other_entry = 0;
    // Passing into another deleted file, or running out of volume, means the
    // guess may hold the wrong bytes.
    bool uncertain() const { return other_entry != 0 || found < wanted; }
};

// The proposal for a deleted entry whose first cluster is `first`. Only free
// clusters are taken, the first one included.
ChainProposal propose_chain(const ProposalVolume& volume, uint32_t first, uint32_t size);
// True when `cluster` is one of the proposal's clusters.
bool in_proposal(const ProposalVolume& volume, const ChainProposal& proposal, uint32_t cluster);
// The proposal's cluster after (or before) `cluster`; 0 at its end (or
// start), or when `cluster` is not in it.
uint32_t proposal_next(const ProposalVolume& volume, const ChainProposal& proposal,
                       uint32_t cluster);
uint32_t proposal_previous(const ProposalVolume& volume, const ChainProposal& proposal,
                           uint32_t cluster);
// "013A-013B, 0140-0147 (10 clusters for 5,120 bytes)": the runs, with
// "..." in place of those that do not fit into `capacity` - 1 characters.
void describe_proposal(const ProposalVolume& volume, const ChainProposal& proposal, char* text,
                       size_t capacity);

// The FAT in use as a ProposalVolume (a free entry is 0).
ProposalVolume fat_proposal_volume();
// The proposal for the deleted file whose first cluster is `first`; `found`
// is 0 when no deleted file starts there.
ChainProposal deleted_file_proposal(uint32_t first);

// The deleted file whose proposal the user follows: set by stepping or
// appending from a deleted file's first cluster, so that the clusters after
// it (which no entry names) still belong to it. Null when `cluster` is in no
// such proposal; `proposal` is then left alone.
const FileRecord* followed_deleted_file(uint32_t cluster, ChainProposal& proposal);
// The deleted file that owns `cluster` (its first cluster, or a cluster of
// the followed proposal) with its proposal, which it then follows; null when
// there is none.
const FileRecord* deleted_file_at(uint32_t cluster, ChainProposal& proposal);
// The next (or previous) cluster of the file that owns `cluster`: along its
// chain for a live file, along the proposal for a deleted one. 0 when there
// is none.
uint32_t step_in_file(uint32_t cluster, bool forwards);
// Forgets the followed proposal (start-up and tests).
void reset_chain_proposal();
