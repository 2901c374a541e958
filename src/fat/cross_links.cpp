#include "fat/cross_links.h"

#include <algorithm>

#include "platform/memory.h"
#include "state/disc_state.h"

namespace {

struct CrossLink {
    uint32_t cluster;
    const FileRecord* earlier;
};

// Two bits a cluster during a pass: reached by a chain, and already noted.
uint8_t* pass_bits = nullptr;
CrossLink* links = nullptr;
uint32_t link_count = 0;     // rows held
uint32_t link_capacity = 0;  // rows room was taken for
uint32_t crossed = 0;        // distinct clusters, rows or not

bool take_bit(uint32_t bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    const bool was_set = (pass_bits[bit / 8] & mask) != 0;
    pass_bits[bit / 8] = static_cast<uint8_t>(pass_bits[bit / 8] | mask);
    return was_set;
}

// Room for one more row, doubling the table; false when memory ran out.
bool make_room() {
    return link_count < link_capacity || grow_block(links, link_count, link_capacity, 16);
}

const CrossLink* find_link(uint32_t cluster) {
    const CrossLink* begin = links;
    const CrossLink* end = links + link_count;
    const CrossLink* at = std::lower_bound(
        begin, end, cluster, [](const CrossLink& l, uint32_t c) { return l.cluster < c; });
    return at != end && at->cluster == cluster ? at : nullptr;
}

}  // namespace

uint32_t cross_link_bits_size() {
    return (2 * disc.fat.cluster_limit + 7) / 8;
}

void start_cross_link_pass(uint8_t* bits) {
    release_cross_links();
    pass_bits = bits;
}

void reach_cluster(uint32_t cluster, const FileRecord* owner, const FileRecord* holder) {
    if (pass_bits == nullptr || cluster >= disc.fat.cluster_limit) return;
    // The same record again is a chain looping back on itself, not a second chain.
    if (!take_bit(2 * cluster) || holder == owner) return;
    if (take_bit(2 * cluster + 1)) return;
    ++crossed;
    if (make_room()) links[link_count++] = CrossLink{cluster, holder};
}

void end_cross_link_pass() {
    pass_bits = nullptr;
    std::sort(links, links + link_count,
              [](const CrossLink& a, const CrossLink& b) { return a.cluster < b.cluster; });
}

uint32_t cross_linked_count() {
    return crossed;
}

bool is_cross_linked(uint32_t cluster) {
    return link_count != 0 && find_link(cluster) != nullptr;
}

const FileRecord* earlier_owner_of(uint32_t cluster) {
    const CrossLink* link = link_count != 0 ? find_link(cluster) : nullptr;
    return link != nullptr ? link->earlier : nullptr;
}

void release_cross_links() {
    release_block(links);
    links = nullptr;
    link_count = 0;
    link_capacity = 0;
    crossed = 0;
    pass_bits = nullptr;
}
