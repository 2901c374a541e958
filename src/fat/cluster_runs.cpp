#include "fat/cluster_runs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/memory.h"

namespace {

uint32_t end_of(const ClusterRun& run) {
    return run.first + run.length;
}

bool is_first_ending_after(const RunPage& page, uint32_t at, uint32_t cluster) {
    return at <= page.count && (at == 0 || end_of(page.runs[at - 1]) <= cluster) &&
           (at == page.count || end_of(page.runs[at]) > cluster);
}

// The first run of the page that ends after `cluster`. Chains are mostly
// met in the order of their clusters, so the page's end, the place of the
// last change or lookup (`near`) and the one after it are tried first.
uint32_t first_ending_after(const RunPage& page, uint32_t cluster, uint32_t near) {
    if (page.count == 0 || end_of(page.runs[page.count - 1]) <= cluster) return page.count;
    if (is_first_ending_after(page, near, cluster)) return near;
    if (is_first_ending_after(page, near + 1, cluster)) return near + 1;
    const ClusterRun* at =
        std::upper_bound(page.runs, page.runs + page.count, cluster,
                         [](uint32_t c, const ClusterRun& run) { return c < end_of(run); });
    return static_cast<uint32_t>(at - page.runs);
}

// Replaces runs [from, to) of the page by `count` runs from `runs`; false
// when memory ran out (the page unchanged).
bool splice(RunPage& page, uint32_t from, uint32_t to, const ClusterRun* runs, uint32_t count) {
    const uint32_t total = page.count - (to - from) + count;
    while (total > page.capacity)
        if (!grow_block(page.runs, page.count, page.capacity, 4)) return false;
    std::memmove(page.runs + from + count, page.runs + to, sizeof(ClusterRun) * (page.count - to));
    std::memcpy(page.runs + from, runs, sizeof(ClusterRun) * count);
    page.count = total;
    return true;
}

// Run `at` and the one after it as one run, when the chain goes straight on.
bool joins(const ClusterRun& left, const ClusterRun& right) {
    return end_of(left) == right.first && left.next == right.first &&
           right.previous == right.first - 1 && left.owner == right.owner &&
           left.directory == right.directory;
}

bool merge_with_next(RunPage& page, uint32_t at) {
    if (at + 1 >= page.count || !joins(page.runs[at], page.runs[at + 1])) return false;
    page.runs[at].length = static_cast<uint16_t>(page.runs[at].length + page.runs[at + 1].length);
    page.runs[at].next = page.runs[at + 1].next;
    std::memmove(page.runs + at + 1, page.runs + at + 2,
                 sizeof(ClusterRun) * (page.count - at - 2));
    --page.count;
    return true;
}

// A run past the page's last one: that run grown, or one more at the end.
const ClusterRun* append(RunPage& page, const ClusterRun& run) {
    if (page.count != 0 && joins(page.runs[page.count - 1], run)) {
        ClusterRun& last = page.runs[page.count - 1];
        last.length = static_cast<uint16_t>(last.length + run.length);
        last.next = run.next;
        return &last;
    }
    if (page.count == page.capacity && !grow_block(page.runs, page.count, page.capacity, 4))
        return nullptr;
    page.runs[page.count] = run;
    return page.runs + page.count++;
}

// Whether the run covers the page's last run and lies past the others: a
// chain met in the order of its clusters, whose first cluster was written
// alone before its whole stretch is.
bool covers_last_run(const RunPage& page, const ClusterRun& run) {
    const ClusterRun& last = page.runs[page.count - 1];
    return run.first <= last.first && end_of(last) <= end_of(run) &&
           (page.count == 1 || end_of(page.runs[page.count - 2]) <= run.first);
}

// The page's last run replaced by `run`, joined to the one before it when
// the chain goes straight on.
const ClusterRun* replace_last_run(RunPage& page, const ClusterRun& run) {
    page.runs[page.count - 1] = run;
    if (page.count > 1) merge_with_next(page, page.count - 2);
    return page.runs + page.count - 1;
}

// Whether the run lies in the gap before run `at` (the gap a lookup just
// found, where a chain met out of the order of clusters is written).
bool fits_gap_before(const RunPage& page, uint32_t at, const ClusterRun& run) {
    return at < page.count && end_of(run) <= page.runs[at].first &&
           (at == 0 || end_of(page.runs[at - 1]) <= run.first);
}

// The run inserted before run `at`, joined to its neighbours where the chain
// goes straight on; null when memory ran out.
const ClusterRun* insert_before(RunPage& page, uint32_t at, const ClusterRun& run) {
    if (page.count == page.capacity && !grow_block(page.runs, page.count, page.capacity, 4))
        return nullptr;
    std::memmove(page.runs + at + 1, page.runs + at, sizeof(ClusterRun) * (page.count - at));
    page.runs[at] = run;
    ++page.count;
    merge_with_next(page, at);
    if (at > 0 && merge_with_next(page, at - 1)) --at;
    return page.runs + at;
}

// Writes a run of clusters all in one page: the run that holds it now, or
// null when memory ran out (the page unchanged).
const ClusterRun* assign_in_page(RunPage& page, const ClusterRun& run, uint32_t near) {
    if (page.count == 0 || end_of(page.runs[page.count - 1]) <= run.first) return append(page, run);
    if (covers_last_run(page, run)) return replace_last_run(page, run);
    if (fits_gap_before(page, near, run)) return insert_before(page, near, run);
    const uint32_t end = end_of(run);
    const uint32_t from = first_ending_after(page, run.first, near);
    uint32_t to = from;
    while (to < page.count && page.runs[to].first < end) ++to;
    ClusterRun pieces[3];
    uint32_t count = 0;
    const bool left_part = from < to && page.runs[from].first < run.first;
    if (left_part) {
        pieces[count] = page.runs[from];
        pieces[count].length = static_cast<uint16_t>(run.first - pieces[count].first);
        pieces[count++].next = run.first;
    }
    pieces[count++] = run;
    if (from < to && end_of(page.runs[to - 1]) > end) {
        pieces[count] = page.runs[to - 1];
        pieces[count].length = static_cast<uint16_t>(end_of(page.runs[to - 1]) - end);
        pieces[count].first = end;
        pieces[count++].previous = end - 1;
    }
    if (!splice(page, from, to, pieces, count)) return nullptr;
    uint32_t placed = from + (left_part ? 1 : 0);
    merge_with_next(page, placed);
    if (placed > 0 && merge_with_next(page, placed - 1)) --placed;
    return page.runs + placed;
}

// first_ending_after in page `index` of the map: right after the run last
// found or written when `cluster` follows it, as a scan or a chain met in
// order asks.
uint32_t first_run_ending_after(const ClusterRuns& map, uint32_t index, uint32_t cluster) {
    const RunPage& page = map.pages[index];
    if (index != map.near_page) return first_ending_after(page, cluster, 0);
    if (!map.gap && map.found.length != 0 && cluster == end_of(map.found)) return map.near + 1;
    return first_ending_after(page, cluster, map.near);
}

}  // namespace

static_assert(std::is_trivially_default_constructible_v<RunPage>, "a zeroed page is an empty one");

ClusterRuns* allocate_cluster_runs(uint32_t cluster_limit) {
    // One block: the map, then its pages.
    const uint32_t page_count = (cluster_limit + run_page_clusters - 1) >> run_page_shift;
    // Zeroed pages are empty ones; a page no run reaches is never touched.
    void* block = allocate_zeroed_block(sizeof(ClusterRuns) + sizeof(RunPage) * page_count);
    if (block == nullptr) return nullptr;
    auto* map = new (block) ClusterRuns{};
    map->page_count = page_count;
    map->pages = reinterpret_cast<RunPage*>(map + 1);
    map->written_first = page_count;
    return map;
}

void release_cluster_runs(ClusterRuns* map) {
    if (map == nullptr) return;
    for (uint32_t k = map->written_first; k < map->written_end; ++k)
        release_block(map->pages[k].runs);
    release_block(map);
}

void clear_cluster_runs(ClusterRuns& map) {
    for (uint32_t k = map.written_first; k < map.written_end; ++k) map.pages[k].count = 0;
    map.found = ClusterRun{};
    map.near_page = 0;
    map.near = 0;
    map.out_of_memory = false;
}

const ClusterRun& find_cluster_run(ClusterRuns& map, uint32_t cluster) {
    const uint32_t page_first = cluster & ~(run_page_clusters - 1);
    const uint32_t index = cluster >> run_page_shift;
    if (index >= map.page_count) {
        map.found = ClusterRun{};
        map.gap = true;
        return map.found;
    }
    const RunPage& page = map.pages[index];
    const uint32_t at = first_run_ending_after(map, index, cluster);
    map.near_page = index;
    map.near = at;
    if (at < page.count && page.runs[at].first <= cluster) {
        map.found = page.runs[at];
        map.gap = false;
        return map.found;
    }
    map.found = ClusterRun{};
    map.gap = true;
    const uint32_t gap_first = at > 0 ? end_of(page.runs[at - 1]) : page_first;
    const uint32_t gap_end = at < page.count ? page.runs[at].first : page_first + run_page_clusters;
    map.found.first = gap_first;
    map.found.length = static_cast<uint16_t>(gap_end - gap_first);
    return map.found;
}

namespace {

// Writes `run`, all in one page, and keeps it as the run found: the run just
// written is the likeliest to be asked for next.
void assign_piece(ClusterRuns& map, const ClusterRun& run) {
    const uint32_t index = run.first >> run_page_shift;
    RunPage& page = map.pages[index];
    map.written_first = std::min(map.written_first, index);
    map.written_end = std::max(map.written_end, index + 1);
    const ClusterRun* held = assign_in_page(page, run, index == map.near_page ? map.near : 0);
    if (held == nullptr) {
        map.out_of_memory = true;
        return;
    }
    map.found = *held;
    map.gap = false;
    map.near_page = index;
    map.near = static_cast<uint32_t>(held - page.runs);
}

}  // namespace

void assign_cluster_run(ClusterRuns& map, uint32_t first, uint32_t count, const ClusterRow& row) {
    map.found = ClusterRun{};
    const uint64_t end =
        std::min<uint64_t>(uint64_t{first} + count, uint64_t{map.page_count} << run_page_shift);
    const auto directory = static_cast<uint8_t>(row.directory ? 1 : 0);
    // Most stretches lie in one page.
    if (first < end && ((first ^ (end - 1)) >> run_page_shift) == 0) {
        assign_piece(map, ClusterRun{first, row.next, row.previous,
                                     static_cast<uint16_t>(end - first), directory, row.owner});
        return;
    }
    for (uint64_t at = first; at < end;) {
        const uint64_t piece_end = std::min(end, (at | (run_page_clusters - 1)) + 1);
        const auto a = static_cast<uint32_t>(at);
        const auto b = static_cast<uint32_t>(piece_end);
        assign_piece(
            map, ClusterRun{a, piece_end == end ? row.next : b, a == first ? row.previous : a - 1,
                            static_cast<uint16_t>(b - a), directory, row.owner});
        at = piece_end;
    }
}

uint64_t cluster_run_count(const ClusterRuns& map) {
    uint64_t count = 0;
    for (uint32_t k = 0; k < map.page_count; ++k) count += map.pages[k].count;
    return count;
}
