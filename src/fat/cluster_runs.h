// The ClusterMap kept as runs: each record is a stretch of clusters that
// follow one another in one chain (same owner, same directory flag), with the
// cluster before its first and after its last; free clusters are the gaps.
// Memory follows the number of fragments, not of clusters. The cluster range
// is cut into pages, each a sorted array of its runs, so that a change costs
// at most one page's records and a lookup a binary search in one page; the
// last run found is kept, so a scan moving cluster by cluster finds its run
// without a search.
#pragma once
#include <cstdint>

struct FileRecord;

// What the ClusterMap says of one cluster.
struct ClusterRow {
    FileRecord* owner = nullptr;
    uint32_t next = 0;      // the cluster after it in its chain; 0 at the end
    uint32_t previous = 0;  // the cluster before it; 0 at the start
    bool directory = false;
};

struct ClusterRun {
    uint32_t first;
    uint32_t next;      // after the last cluster
    uint32_t previous;  // before the first cluster
    uint16_t length;
    uint8_t directory;
    FileRecord* owner;
};

struct RunPage {
    ClusterRun* runs;
    uint32_t count;
    uint32_t capacity;
};

constexpr uint32_t run_page_shift = 10;
constexpr uint32_t run_page_clusters = 1u << run_page_shift;

struct ClusterRuns {
    RunPage* pages;
    uint32_t page_count;
    // The pages a run was ever written to lie in [written_first, written_end),
    // so that clearing and releasing a map of a few files on a large volume
    // look at no others.
    uint32_t written_first;
    uint32_t written_end;
    bool out_of_memory;  // a change was lost for want of memory
    // The run (or the gap, `gap` set) last found.
    ClusterRun found;
    bool gap;
    // Where the last lookup or change was: a page and the index in it of
    // the run found (or of the run after the gap).
    uint32_t near_page;
    uint32_t near;
};

// A map of no runs for the clusters below `cluster_limit`; null when memory
// ran out.
ClusterRuns* allocate_cluster_runs(uint32_t cluster_limit);
void release_cluster_runs(ClusterRuns* map);
// Every cluster free again, the pages' memory kept.
void clear_cluster_runs(ClusterRuns& map);
// Finds the run or gap holding `cluster` (below the map's limit) into `found`
// and returns it.
const ClusterRun& find_cluster_run(ClusterRuns& map, uint32_t cluster);

inline const ClusterRun& run_holding(ClusterRuns& map, uint32_t cluster) {
    if (cluster - map.found.first < map.found.length) [[likely]]
        return map.found;
    return find_cluster_run(map, cluster);
}
inline ClusterRow cluster_row(ClusterRuns& map, uint32_t cluster) {
    const ClusterRun& run = run_holding(map, cluster);
    if (map.gap) return ClusterRow{};
    const uint32_t last = run.first + run.length - 1u;
    return ClusterRow{run.owner, cluster == last ? run.next : cluster + 1,
                      cluster == run.first ? run.previous : cluster - 1, run.directory != 0};
}

// Makes the `count` clusters from `first` one stretch of a chain: each one's
// next is the one after it, the first's previous is row.previous and the
// last's next row.next, all owned by row.owner with its directory flag.
void assign_cluster_run(ClusterRuns& map, uint32_t first, uint32_t count, const ClusterRow& row);
inline void set_cluster_row(ClusterRuns& map, uint32_t cluster, const ClusterRow& row) {
    assign_cluster_run(map, cluster, 1, row);
}
// Records held, over all pages (benchmarks and tests).
uint64_t cluster_run_count(const ClusterRuns& map);
