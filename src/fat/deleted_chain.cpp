#include "fat/deleted_chain.h"

#include <algorithm>

#include "fat/fat_table.h"
#include "state/disc_state.h"

namespace {

bool is_free(uint32_t cluster) {
    return fat_entry(cluster) == 0 && disc.fat.cluster_map[cluster].owner == nullptr;
}

}  // namespace

void walk_deleted_chain(uint32_t first_cluster, uint32_t size, ChainStep step, void* context) {
    if (!is_data_cluster(first_cluster) || !is_free(first_cluster)) return;
    const uint64_t cluster_bytes =
        uint64_t{disc.fat.sectors_per_cluster} * disc.geometry.bytes_per_sector;
    uint64_t wanted = std::max<uint64_t>(1, (size + cluster_bytes - 1) / cluster_bytes);
    for (uint32_t cluster = first_cluster; cluster < disc.fat.cluster_limit && wanted > 0;
         ++cluster) {
        if (!is_free(cluster)) continue;
        step(cluster, context);
        --wanted;
    }
}
