/*
 * Hands the clusters that a chain proposal gives a deleted file to a callback, one by one.
 */
#include "fat/deleted_chain.h"

#include "fat/chain_proposal.h"
#include "fat/fat_table.h"
#include "state/disc_state.h"

void walk_deleted_chain(uint32_t first_cluster, uint32_t size, ChainStep step, void* context) {
    if (!is_data_cluster(first_cluster) || live_owner(first_cluster) != nullptr) return;
    const ProposalVolume volume = fat_proposal_volume();
    const ChainProposal proposal = propose_chain(volume, first_cluster, size);
    if (proposal.found == 0) return;
    // A 0 from proposal_next ends the walk; no data cluster has that number.
    for (uint32_t cluster = first_cluster; cluster != 0;
         cluster = proposal_next(volume, proposal, cluster))
        step(cluster, context);
}
