// Cross-linked clusters: data clusters that two chains of the directory
// collection reach (two entries' chains meeting, or an entry starting inside
// another's chain). Found while the chains are linked into the ClusterMap,
// whose row then names the chain linked last; each cross-linked cluster keeps
// the owner it had before. Reads nothing else; never writes the disc.
#pragma once
#include <cstdint>

struct FileRecord;

// Bytes of the pass's "reached" bits for cluster_limit clusters: two bits per
// cluster, held by the directory walk's memory for the length of one pass.
uint32_t cross_link_bits_size();
// A collection pass starts with `bits` (cross_link_bits_size bytes, zeroed):
// no cluster reached, nothing cross-linked. The previous pass's table is gone.
void start_cross_link_pass(uint8_t* bits);
// A chain whose record is `owner` reaches `cluster`, whose ClusterMap row names
// `holder` so far: a cluster another chain reached before is cross-linked.
// Outside a pass (no bits) nothing is noted.
void reach_cluster(uint32_t cluster, const FileRecord* owner, const FileRecord* holder);
// The pass has ended: its bits go, the table is sorted for the lookups.
void end_cross_link_pass();

// Distinct cross-linked clusters of the last collection.
uint32_t cross_linked_count();
bool is_cross_linked(uint32_t cluster);
// The owner a cross-linked cluster had before the chain that reached it last
// (null for the FAT32 root's chain, for a cluster not cross-linked, or when
// memory ran out for its row).
const FileRecord* earlier_owner_of(uint32_t cluster);
void release_cross_links();
