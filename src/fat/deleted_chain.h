// Where a deleted file's data most likely still lies, walked cluster by
// cluster: its proposed chain (fat/chain_proposal), the free clusters from
// its first one on, allocated ones skipped, until its size is covered. Reads
// the FAT copy and the ClusterMap; never writes the disc.
#pragma once
#include <cstdint>

using ChainStep = void (*)(uint32_t cluster, void* context);

// Calls `step` for each cluster of the chain, in order: none when the first
// cluster is no data cluster, is allocated, or a live file holds it; at least
// the first one for a file of no bytes (a deleted directory's size is 0).
void walk_deleted_chain(uint32_t first_cluster, uint32_t size, ChainStep step, void* context);
