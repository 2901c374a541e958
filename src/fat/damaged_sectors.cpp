/*
 * Keeps two lists of damaged sectors, one handed in by a caller and one gathered by reading the
 * volume for CRC errors, each tagged with its drive. Queries use a list only while its drive is
 * the current one. For the report, the sectors of the lists become hits classified by where they
 * lie, hits in clusters without an owner are matched against the proposed chains of deleted files,
 * and the hits, sorted into groups, go out as one line per group through a callback. The lists are
 * file-wide state, held until replaced or reset.
 */
#include "fat/damaged_sectors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "disc/container_format.h"
#include "disc/sector_access.h"
#include "fat/chain_proposal.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "platform/memory.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/saved_position.h"

namespace {

constexpr uint16_t no_drive = 0xFFFF;
constexpr uint8_t crc_error_status = 0x10;
// Damaged sectors named at most; a map whose untried area covers a huge
// disc is cut there.
constexpr uint32_t most_hits = 1u << 22;

DamageList kept;
uint16_t kept_drive = no_drive;
DamageList crc_errors;
uint16_t crc_drive = no_drive;

// The sectors of the volume a run covers: [first, end).
void run_sectors(const DamagedRun& run, uint64_t& first, uint64_t& end) {
    // A byte run is widened to whole sectors: with 512-byte sectors, start 700 and length 400 give
    // first = 1 and end = 1611 / 512 = 3, so sectors 1 and 2. The minimum of 1 keeps a sector size
    // of 0 from dividing by zero.
    const uint64_t size = std::max<uint16_t>(disc.geometry.bytes_per_sector, 1);
    first = run.in_sectors ? run.start : run.start / size;
    end = run.in_sectors ? run.start + run.length : (run.start + run.length + size - 1) / size;
    // A run that starts past the volume gets an end at or below first, which callers must take as
    // empty.
    end = std::min<uint64_t>(end, disc.geometry.logical_sectors);
}

// The first run that covers the sector decides the cause; `cause` is left untouched when none
// does.
bool list_names(const DamageList& list, uint32_t sector, DamageCause& cause) {
    for (uint32_t k = 0; k < list.count; ++k) {
        uint64_t first = 0, end = 0;
        run_sectors(list.runs[k], first, end);
        if (sector >= first && sector < end) {
            cause = list.runs[k].cause;
            return true;
        }
    }
    return false;
}

// Where a damaged sector lies: a file's cluster, or a system area.
enum Area : uint8_t { in_file, no_file, boot_area, fat_area, root_area, past_clusters };

struct Hit {
    const FileRecord* owner;
    Area area;
    uint16_t fat_copy;  // in fat_area, from 0
    uint32_t cluster;
    uint32_t sector;
    DamageCause cause;
};

struct Hits {
    Hit* hits = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool cut = false;
};

// False means only that memory ran out. Reaching the limit returns true and sets `cut`, which ends
// the collecting loops while the hits gathered so far are still reported.
bool add_hit(Hits& all, const Hit& hit) {
    if (all.count == most_hits) {
        all.cut = true;
        return true;
    }
    if (all.count == all.capacity && !grow_block(all.hits, all.count, all.capacity, 256))
        return false;
    all.hits[all.count++] = hit;
    return true;
}

// The tests follow the order of the areas on the volume, so each needs only an upper bound. With 1
// reserved sector and 2 FATs of 9 sectors, fat_end is 19, and sector 10 gives (10 - 1) / 9 = 1,
// shown as FAT 2. System areas keep cluster 0 and no owner.
Hit classify(uint32_t sector, DamageCause cause) {
    Hit hit{nullptr, boot_area, 0, 0, sector, cause};
    const uint64_t fat_end =
        disc.fat.reserved_sectors + uint64_t{disc.fat.fat_count} * disc.fat.sectors_per_fat;
    if (sector < disc.fat.reserved_sectors) return hit;
    if (sector < fat_end) {
        hit.area = fat_area;
        hit.fat_copy = static_cast<uint16_t>((sector - disc.fat.reserved_sectors) /
                                             std::max<uint32_t>(disc.fat.sectors_per_fat, 1));
        return hit;
    }
    if (sector < disc.fat.first_data_sector) {
        hit.area = root_area;
        return hit;
    }
    const uint32_t cluster = cluster_of_position(sector);
    // The sectors after the last whole cluster belong to none.
    if (!is_data_cluster(cluster)) {
        hit.area = past_clusters;
        return hit;
    }
    hit.cluster = cluster;
    hit.owner = cluster_owner(cluster);
    hit.area = hit.owner != nullptr ? in_file : no_file;
    return hit;
}

bool collect_list(const DamageList& list, Hits& all) {
    for (uint32_t k = 0; k < list.count && !all.cut; ++k) {
        uint64_t first = 0, end = 0;
        run_sectors(list.runs[k], first, end);
        for (uint64_t s = first; s < end && !all.cut; ++s)
            if (!add_hit(all, classify(static_cast<uint32_t>(s), list.runs[k].cause))) return false;
    }
    return true;
}

bool by_cluster(const Hit& a, const Hit& b) {
    return a.cluster < b.cluster;
}

// A damaged cluster no live file holds may lie in a deleted file's proposed
// chain: its hits are named after that file.
void name_deleted_files(Hits& all) {
    Hit* const end = all.hits + all.count;
    if (std::none_of(all.hits, end, [](const Hit& h) { return h.area == no_file; })) return;
    // Sorted by cluster so that lower_bound can find the hits of a chain; hits outside the data
    // clusters carry cluster 0 and sort to the front.
    std::sort(all.hits, end, by_cluster);
    const ProposalVolume volume = fat_proposal_volume();
    for (uint32_t c = 2; c < disc.fat.cluster_limit; ++c) {
        const FileRecord* record = deleted_owner_of(c);
        if (record == nullptr) continue;
        const ChainProposal proposal = propose_chain(volume, c, record->size);
        for (uint32_t x = c; proposal.found != 0 && x <= proposal.last; ++x) {
            if (!volume.is_free(x)) continue;
            Hit key{};
            key.cluster = x;
            // Only hits still without a file are claimed, so where proposed chains overlap, the
            // file with the lower first cluster keeps the hit.
            for (Hit* at = std::lower_bound(all.hits, end, key, by_cluster);
                 at != end && at->cluster == x; ++at)
                if (at->area == no_file) {
                    at->owner = record;
                    at->area = in_file;
                }
        }
    }
}

bool same_group(const Hit& a, const Hit& b) {
    return a.area == b.area && a.owner == b.owner && a.fat_copy == b.fat_copy;
}

// "0005-0006, 0009" (clusters, hexadecimal) or "37-40, 45" (sectors);
// ", ..." for the runs that do not fit.
void append_runs(char* text, size_t size, const Hit* hits, uint32_t count, bool clusters) {
    // Separator, ten digits, dash and ten digits. The 6 added in the test below leaves space for
    // ", ..." and its terminator after the last run written.
    constexpr size_t longest_run = 2 + 10 + 1 + 10;
    uint32_t start = 0, end = 0;
    bool open = false;
    bool full = false;
    const auto flush = [&] {
        const size_t length = std::strlen(text);
        if (full) return;
        if (length + longest_run + 6 >= size) {
            std::snprintf(text + length, size - length, ", ...");
            full = true;
            return;
        }
        const char* separator = length > 0 && text[length - 1] != ' ' ? ", " : "";
        const char* format = clusters ? (start == end ? "%s%04X" : "%s%04X-%04X")
                                      : (start == end ? "%s%u" : "%s%u-%u");
        std::snprintf(text + length, size - length, format, separator, static_cast<unsigned>(start),
                      static_cast<unsigned>(end));
    };
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t value = clusters ? hits[k].cluster : hits[k].sector;
        // Equal values occur when several damaged sectors share a cluster or both lists name one
        // sector. Clusters 5, 5, 6, 9 become 0005-0006, 0009. The hits must come in ascending
        // order for this to work.
        if (open && (value == end || value == end + 1)) {
            end = value;
            continue;
        }
        if (open) flush();
        start = end = value;
        open = true;
    }
    if (open) flush();
}

// "  cluster 0005" or "  sectors 37-40, 45".
void append_numbers(char* line, size_t size, const char* what, const Hit* hits, uint32_t count,
                    bool clusters) {
    char numbers[900] = "";
    append_runs(numbers, sizeof numbers, hits, count, clusters);
    const bool several = std::strpbrk(numbers, ",-") != nullptr;
    const size_t length = std::strlen(line);
    std::snprintf(line + length, size - length, "  %s%s %s", what, several ? "s" : "", numbers);
}

void group_name(const Hit& hit, char* text, size_t size) {
    if (hit.area == in_file) {
        char name[40];
        file_list_name(*hit.owner, name, sizeof name);
        const bool directory = is_directory_cluster(hit.cluster);
        std::snprintf(text, size, "%s%s", name,
                      directory                ? " <DIR>"
                      : is_deleted(*hit.owner) ? " (deleted)"
                                               : "");
    } else if (hit.area == no_file) {
        std::snprintf(text, size, "(no file)");
    } else if (hit.area == boot_area) {
        std::snprintf(text, size, "(boot sector)");
    } else if (hit.area == root_area) {
        std::snprintf(text, size, "(root directory)");
    } else if (hit.area == past_clusters) {
        std::snprintf(text, size, "(past the last cluster)");
    } else {
        std::snprintf(text, size, "(FAT %u)", hit.fat_copy + 1u);
    }
}

void emit_group(const Hit* hits, uint32_t count,
                void (*emit)(const char* line, uint32_t cluster, void* context), void* context) {
    // One static buffer serves each line in turn, so `emit` must use or copy the text before it
    // returns.
    static char line[1024];
    group_name(hits[0], line, sizeof line);
    const bool clustered = hits[0].area == in_file || hits[0].area == no_file;
    if (clustered) append_numbers(line, sizeof line, "cluster", hits, count, true);
    append_numbers(line, sizeof line, "sector", hits, count, false);
    // Indexed by the cause's value, so it needs a place for each DamageCause. A cause is named
    // once, where it first appears among the hits.
    bool seen[6] = {};
    bool first = true;
    for (uint32_t k = 0; k < count; ++k) {
        const int cause = static_cast<int>(hits[k].cause);
        if (seen[cause]) continue;
        seen[cause] = true;
        const size_t length = std::strlen(line);
        std::snprintf(line + length, sizeof line - length, "%s%s", first ? "  " : ", ",
                      damage_cause_name(hits[k].cause));
        first = false;
    }
    // The cluster of the group's first damaged sector, which need not be the first cluster of the
    // file.
    emit(line, clustered ? hits[0].cluster : 0, context);
}

// A group's hits: all.hits[first, first + count).
struct Span {
    uint32_t first, count;
};

// Compares the fields of same_group before the sector, so the hits of a group become neighbours.
// std::less gives pointers to separate objects a total order, which plain < does not promise.
bool group_before(const Hit& a, const Hit& b) {
    if (a.area != b.area) return a.area < b.area;
    if (a.fat_copy != b.fat_copy) return a.fat_copy < b.fat_copy;
    if (a.owner != b.owner) return std::less<const FileRecord*>()(a.owner, b.owner);
    return a.sector < b.sector;
}

// Groups in the order of their first damaged sector, each group's hits by
// sector. False when memory ran out.
bool emit_groups(Hits& all, void (*emit)(const char*, uint32_t, void*), void* context) {
    std::sort(all.hits, all.hits + all.count, group_before);
    // The groups are counted first so that the block is taken once at its exact size, and a
    // shortage shows before any line is emitted.
    uint32_t groups = 0;
    for (uint32_t k = 0; k < all.count; ++k)
        if (k == 0 || !same_group(all.hits[k - 1], all.hits[k])) ++groups;
    auto* spans = static_cast<Span*>(allocate_block(sizeof(Span) * std::max<uint32_t>(groups, 1)));
    if (spans == nullptr) return false;
    uint32_t n = 0;
    for (uint32_t k = 0; k < all.count; ++k) {
        if (k == 0 || !same_group(all.hits[k - 1], all.hits[k])) spans[n++] = Span{k, 0};
        ++spans[n - 1].count;
    }
    std::sort(spans, spans + groups, [&](const Span& a, const Span& b) {
        return all.hits[a.first].sector < all.hits[b.first].sector;
    });
    for (uint32_t g = 0; g < groups; ++g)
        emit_group(all.hits + spans[g].first, spans[g].count, emit, context);
    release_block(spans);
    return true;
}

}  // namespace

// Takes the list over: the old one is released before it is overwritten, and the caller's is left
// empty, so the runs keep a single owner.
void keep_damage_list(uint16_t drive, DamageList& list) {
    release_damage_list(kept);
    kept = list;
    kept_drive = drive;
    list = DamageList{};
}

// Scans a drive once: a further call for the same drive returns at once until another drive is
// scanned or the lists are reset. A drive that keeps no sector ids also returns true, with the
// lists untouched.
bool find_crc_error_sectors() {
    if (crc_drive == disc.position.drive || !drive_keeps_sector_ids(disc.position.drive))
        return true;
    release_damage_list(crc_errors);
    crc_drive = disc.position.drive;
    save_position();
    bool enough_memory = true;
    for (uint32_t s = 0; s < disc.geometry.logical_sectors && enough_memory; ++s) {
        go_to_logical_sector(s);
        // Only a failed read with the CRC status in the high byte counts: 0x1000 >> 8 = 0x10 is
        // recorded, other failures are passed over.
        if (read_current_sector() == 0 || (disc.status.last_disc_failure >> 8) != crc_error_status)
            continue;
        enough_memory = add_damaged_run(crc_errors, DamagedRun{s, 1, true, DamageCause::crc_error});
    }
    restore_position();
    return enough_memory;
}

// The list handed in is searched first, so its cause wins when both lists name the sector.
bool sector_damage(uint32_t logical_sector, DamageCause& cause) {
    if (kept_drive == disc.position.drive && list_names(kept, logical_sector, cause)) return true;
    return crc_drive == disc.position.drive && list_names(crc_errors, logical_sector, cause);
}

bool damage_known() {
    return (kept_drive == disc.position.drive && kept.count != 0) ||
           (crc_drive == disc.position.drive && crc_errors.count != 0);
}

// The two lists are not merged, so a sector in both is covered by two calls. Runs wholly past the
// volume are dropped.
void for_each_damaged_run(void (*visit)(uint64_t first, uint64_t end, void* context),
                          void* context) {
    for (const auto& [list, drive] : {std::pair{&kept, kept_drive}, {&crc_errors, crc_drive}}) {
        if (drive != disc.position.drive) continue;
        for (uint32_t k = 0; k < list->count; ++k) {
            uint64_t first = 0, end = 0;
            run_sectors(list->runs[k], first, end);
            if (first < end) visit(first, end, context);
        }
    }
}

long damaged_file_lines(void (*emit)(const char* line, uint32_t cluster, void* context),
                        void* context) {
    Hits all;
    bool collected = true;
    if (kept_drive == disc.position.drive) collected = collect_list(kept, all);
    if (collected && crc_drive == disc.position.drive) collected = collect_list(crc_errors, all);
    // Must come before the grouping, because groups are split by owner.
    if (collected) name_deleted_files(all);
    if (collected) collected = emit_groups(all, emit, context);
    if (collected && all.cut) emit("(the list ends here: too many damaged sectors)", 0, context);
    const long count = collected ? static_cast<long>(all.count) : -1;
    release_block(all.hits);
    return count;
}

// Clearing the drive numbers as well makes the next find_crc_error_sectors read the volume again.
void reset_damaged_sectors() {
    release_damage_list(kept);
    release_damage_list(crc_errors);
    kept_drive = crc_drive = no_drive;
}
