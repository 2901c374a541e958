// The rest of a file in one step, for build a file: from a cluster to the
// file's end, along its chain in the FAT in use for a live file and along its
// proposal (chain_proposal.h) for a deleted one, shown and confirmed first.
// It stops at the size in the file's entry when that is known, at a key, and
// at an unreadable cluster when the user says so. Reads the ClusterMap and
// the known size; appends only through the sink it is handed.
#pragma once
#include <cstdint>

// What build a file lends: the output file's appends, length and cut.
struct RestSink {
    // Every sector of `cluster`, an unreadable one as zeros (counted, not
    // told). 0, or -1 when a write failed (told).
    int16_t (*append_cluster)(uint32_t cluster, uint16_t& unreadable_sectors);
    uint32_t (*output_length)();
    // The cut-to-size question and the close; as build a file's T.
    int16_t (*cut_and_close)();
};

// True when a file (live or deleted) owns `cluster`, so the rest can follow.
bool rest_offered(uint32_t cluster);
// The R choice from `cluster`. 0 done, stopped or declined (told), -1 a
// write or the cut failed (told).
int16_t append_rest(uint32_t cluster, const RestSink& sink);
