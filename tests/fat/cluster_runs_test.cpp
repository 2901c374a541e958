#include "fat/cluster_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/memory.h"

namespace {

FileRecord* const a = reinterpret_cast<FileRecord*>(0x1000);
FileRecord* const b = reinterpret_cast<FileRecord*>(0x2000);

// A map of 3,000 clusters (three pages) changed by a list of assignments,
// checked cluster by cluster against the same assignments made on a plain
// array of rows.
class ClusterRunsTest : public ::testing::Test {
  protected:
    struct Assignment {
        uint32_t first, count;
        ClusterRow row;
    };
    static constexpr uint32_t limit = 3000;
    ~ClusterRunsTest() override { release_cluster_runs(map); }
    // With `look_first`, each assignment follows a lookup of its first
    // cluster, as the collection makes them.
    void apply(const std::vector<Assignment>& assignments, bool look_first = false) {
        rows.assign(limit, ClusterRow{});
        clear_cluster_runs(*map);
        for (const Assignment& s : assignments) {
            if (look_first) {
                EXPECT_EQ(cluster_row(*map, s.first).owner, rows[s.first].owner);
            }
            assign_cluster_run(*map, s.first, s.count, s.row);
            for (uint32_t c = s.first; c < s.first + s.count; ++c)
                rows[c] = ClusterRow{s.row.owner, c + 1 == s.first + s.count ? s.row.next : c + 1,
                                     c == s.first ? s.row.previous : c - 1, s.row.directory};
        }
    }
    // Every row, looked up in order and then skipping about (as a jump to a
    // cluster does).
    void expect_rows() {
        for (uint32_t k = 0; k < 2 * limit; ++k) {
            const uint32_t c = k < limit ? k : (k - limit) * 997 % limit;
            const ClusterRow row = cluster_row(*map, c);
            ASSERT_EQ(row.owner, rows[c].owner) << c;
            ASSERT_EQ(row.next, rows[c].next) << c;
            ASSERT_EQ(row.previous, rows[c].previous) << c;
            ASSERT_EQ(row.directory, rows[c].directory) << c;
        }
    }
    ClusterRuns* map = allocate_cluster_runs(limit);
    std::vector<ClusterRow> rows;
};

TEST_F(ClusterRunsTest, AssignmentsSplitAndJoinRuns) {
    struct Case {
        const char* name;
        std::vector<Assignment> assignments;
        uint64_t runs;
    };
    const Case cases[] = {
        {"one stretch", {{10, 20, {a, 0, 0, false}}}, 1},
        {"across two pages", {{1000, 100, {a, 0, 0, false}}}, 2},
        {"grown cluster by cluster",
         {{10, 1, {a, 11, 0, false}}, {11, 1, {a, 12, 10, false}}, {12, 1, {a, 0, 11, false}}},
         1},
        {"a jump keeps two runs", {{10, 2, {a, 20, 0, false}}, {20, 2, {a, 0, 11, false}}}, 2},
        {"another owner in the middle",
         {{10, 20, {a, 0, 0, false}}, {15, 3, {b, 40, 7, false}}},
         3},
        {"the directory flag on the first cluster",
         {{10, 20, {a, 0, 0, false}}, {10, 1, {a, 11, 0, true}}},
         2},
        {"the same row again", {{10, 20, {a, 0, 0, false}}, {15, 1, {a, 16, 14, false}}}, 1},
        {"one run over several",
         {{10, 2, {a, 0, 0, false}}, {14, 2, {b, 0, 0, false}}, {8, 12, {b, 0, 0, true}}},
         1},
        {"the last cluster of the map", {{limit - 2, 2, {a, 0, 5, false}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.assignments);
        expect_rows();
        EXPECT_EQ(cluster_run_count(*map), c.runs);
        EXPECT_FALSE(map->out_of_memory);
    }
}

TEST_F(ClusterRunsTest, ManyAssignmentsMatchPlainRows) {
    uint32_t seed = 12345;
    const auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    FileRecord* const owners[] = {nullptr, a, b};
    std::vector<Assignment> overlapping;
    for (int k = 0; k < 3000; ++k) {
        const uint32_t first = random(limit);
        const uint32_t count = 1 + random(k % 10 == 0 ? 1500 : 4);
        overlapping.push_back({first,
                               std::min(count, limit - first),
                               {owners[random(3)], random(limit), random(limit), random(2) == 1}});
    }
    // Chains met in the order of their clusters, as a collection meets
    // them: the first cluster alone, then its whole stretch (some across a
    // page's end), some run on from the chain before them, some after a gap.
    std::vector<Assignment> in_order;
    for (uint32_t first = 2, previous = 0; first < limit;) {
        const uint32_t count = std::min(1 + random(60), limit - first);
        const ClusterRow row{owners[random(3)], random(limit), random(2) == 1 ? previous : 0,
                             random(8) == 0};
        in_order.push_back({first, 1, {row.owner, random(limit), row.previous, row.directory}});
        in_order.push_back({first, count, row});
        previous = first + count - 1;
        first += count + (random(3) == 0 ? random(5) : 0);
    }
    // A run grown a cluster at a time over a page's end, then chains
    // written into the gaps between clusters laid first, out of order.
    std::vector<Assignment> grown;
    for (uint32_t c = 1000; c < 1050; ++c) grown.push_back({c, 1, {a, c + 1, c - 1, false}});
    for (uint32_t c = 1100; c < limit; c += 16) grown.push_back({c, 1, {b, c + 16, c - 16, true}});
    for (uint32_t c = 1101; c + 1 < limit; c += 1 + random(3)) {
        if (c % 16 == 12) c += 4;  // also over a cluster laid first
        grown.push_back(
            {c, std::min(1 + random(14), limit - c), {owners[random(3)], 0, c - 1, false}});
    }
    const struct {
        const char* name;
        const std::vector<Assignment>& assignments;
        bool look_first;
    } cases[] = {
        {"random overlapping", overlapping, false},
        {"random overlapping, each looked up first", overlapping, true},
        {"chains in order", in_order, true},
        {"chains in order, no lookups", in_order, false},
        {"grown and written into gaps", grown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.assignments, c.look_first);
        expect_rows();
    }
}

TEST_F(ClusterRunsTest, AShortageOfMemoryIsNoted) {
    fail_allocations_after(0);
    assign_cluster_run(*map, 10, 5, ClusterRow{a, 0, 0, false});
    reset_memory_state();
    EXPECT_TRUE(map->out_of_memory);
    EXPECT_EQ(cluster_row(*map, 10).owner, nullptr);
}

}  // namespace
