/*
 * Cuts the volume described by the global `disc` into numbered cells and says what lies in a cell,
 * as a mark and as a line of text. map_grid fixes the cell counts for a scale, which
 * whole_volume_scale can pick, and cell_run turns a cell number into a run of sectors or clusters.
 * mark_clusters must fill the marks array before cell_mark or describe_cell reads it, and both
 * need the grid the cell number belongs to. Cells of the system area bypass the array: system_part
 * works out their content from the layout. No state is kept here between calls, so a grid and its
 * marks hold just for the disc they were made from.
 */
#include "fat/disc_layout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fat/cross_links.h"
#include "fat/damaged_sectors.h"
#include "fat/deleted_chain.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "state/disc_state.h"

namespace {

// Data clusters are numbered from 2, so a cluster_limit of 356 means 354 clusters. The test keeps
// a limit below 2 from wrapping round to a huge count.
uint32_t cluster_count() {
    return disc.fat.cluster_limit > 2 ? disc.fat.cluster_limit - 2 : 0;
}

// One past the last sector of the last whole cluster, and of the volume.
uint64_t data_end() {
    // The product is taken in 64 bits, as clusters times sectors per cluster can exceed 32.
    return disc.fat.first_data_sector + uint64_t{cluster_count()} * disc.fat.sectors_per_cluster;
}

uint64_t volume_end() {
    // Capped because CellRun holds sector numbers in 32 bits.
    return std::min<uint64_t>(volume_capacity(), UINT32_MAX);
}

// Division rounded up, so a part-filled last cell still counts: 12 sectors at 8 to a cell give (12
// + 7) / 8 = 2. No items give 0 cells; per_cell must not be 0.
uint32_t cells_for(uint64_t items, uint64_t per_cell) {
    return static_cast<uint32_t>((items + per_cell - 1) / per_cell);
}

// The cell total map_grid would reach at this scale. It never grows as clusters_per_cell grows,
// which the binary search in whole_volume_scale depends on.
uint64_t cells_at_scale(uint64_t clusters_per_cell) {
    const uint64_t sectors = clusters_per_cell * disc.fat.sectors_per_cluster;
    return cells_for(disc.fat.first_data_sector, sectors) +
           cells_for(cluster_count(), clusters_per_cell) + (volume_end() > data_end() ? 1 : 0);
}

// The parts of the system area, in the order they lie on the disc.
struct SystemPart {
    // Callers step from part to part by setting their sector to `end`, so `end` has to lie beyond
    // the sector asked about or their loops would not finish.
    uint64_t first, end;  // logical sectors, end one past the last
    MapMark mark;
    int fat_copy;  // 0 for boot, reserved and root
};

uint64_t root_start() {
    return disc.fat.reserved_sectors + uint64_t{disc.fat.fat_count} * disc.fat.sectors_per_fat;
}

// Expects a sector below first_data_sector. With 1 reserved sector and two FATs of 9, sector 12
// gives copy (12 - 1) / 9 = 1, so the part runs from 10 up to 19 and is FAT copy 2, counted from
// 1.
SystemPart system_part(uint64_t sector) {
    if (sector < disc.fat.reserved_sectors) return {0, disc.fat.reserved_sectors, MapMark::boot, 0};
    // exFAT's root is a cluster chain: the sectors after its FATs only align
    // the cluster heap.
    const MapMark after_fats = disc.fat.kind == VolumeKind::exfat ? MapMark::boot : MapMark::root;
    // Tested before the division below: with no sectors per FAT, root_start() equals the reserved
    // count and this return is taken, so the divisor is never 0.
    if (sector >= root_start()) return {root_start(), disc.fat.first_data_sector, after_fats, 0};
    const uint64_t copy = (sector - disc.fat.reserved_sectors) / disc.fat.sectors_per_fat;
    const uint64_t first = disc.fat.reserved_sectors + copy * disc.fat.sectors_per_fat;
    return {first, first + disc.fat.sectors_per_fat, MapMark::fat, static_cast<int>(copy + 1)};
}

// True when a damaged sector (--bad-sectors, a container's CRC errors) lies
// in sectors first..last.
bool damaged_in(uint64_t first, uint64_t last) {
    // The callback captures nothing, so the range and the answer travel through the context
    // pointer. `last` is inclusive while a damaged run's `end` is not: a run from 10 with end 20
    // touches 19-25 (20 > 19) but not 20-25.
    struct Range {
        uint64_t first, last;
        bool hit = false;
    } range{first, last};
    for_each_damaged_run(
        [](uint64_t from, uint64_t end, void* context) {
            Range& r = *static_cast<Range*>(context);
            r.hit = r.hit || (from <= r.last && end > r.first);
        },
        &range);
    return range.hit;
}

MapMark system_mark(const CellRun& run) {
    // Bad is the highest mark, so nothing found in the parts could outrank it.
    if (damaged_in(run.first, run.last)) return MapMark::bad;
    MapMark mark = MapMark::unused;
    for (uint64_t sector = run.first; sector <= run.last;) {
        const SystemPart part = system_part(sector);
        // Relies on the numeric order of MapMark: a cell holding both the boot sector and the
        // start of a FAT shows boot.
        mark = std::max(mark, part.mark);
        sector = part.end;
    }
    return mark;
}

// The root has no entry and so no FileRecord to own its chain; a directory flag without a live
// owner is what tells it from a subdirectory.
bool is_root_chain(uint32_t cluster) {
    return live_owner(cluster) == nullptr && is_directory_cluster(cluster);
}

// exFAT's free clusters are the allocation bitmap's clear bits (a
// NoFatChain file has no FAT entries).
MapMark cluster_mark(uint32_t cluster, const FileRecord* current, FatWidth width) {
    // The order of the tests below sets which mark wins when several apply: bad, cross-linked, the
    // file on show, directory or root, then free or file.
    const uint32_t value = fat_entry(cluster);
    const bool exfat = disc.fat.kind == VolumeKind::exfat;
    const FatEntryMeaning meaning =
        exfat ? exfat_entry_meaning(cluster, value, disc.fat.cluster_limit)
              : fat_entry_meaning(cluster, value, width, disc.fat.cluster_limit);
    if (meaning == FatEntryMeaning::bad) return MapMark::bad;
    if (is_cross_linked(cluster)) return MapMark::cross_linked;
    const FileRecord* owner = live_owner(cluster);
    // Without the null test, ownerless clusters would match a null `current` and show as the
    // current file. Standing before the directory test, this also marks a subdirectory on show as
    // current_file.
    if (owner != nullptr && owner == current) return MapMark::current_file;
    if (is_directory_cluster(cluster)) return owner != nullptr ? MapMark::directory : MapMark::root;
    const bool free = exfat ? !exfat_cluster_in_use(cluster) : value == 0;
    // Free takes both no owner and a free allocation state. An owned cluster whose FAT entry is 0
    // stays file, and so does an allocated one without an owner, which describe_cluster_run counts
    // as lost.
    return owner == nullptr && free ? MapMark::free : MapMark::file;
}

// exFAT: the free clusters deleted sets name, those of the deleted file on
// show as its own.
void mark_exfat_deleted(uint32_t current_cluster, uint8_t* marks) {
    const FileRecord* on_show = exfat_deleted_owner(current_cluster);
    for (uint32_t cluster = 2; cluster < disc.fat.cluster_limit; ++cluster) {
        // Clusters already marked for live use, cross-links or bad entries keep their mark.
        if (marks[cluster] != static_cast<uint8_t>(MapMark::free)) continue;
        const FileRecord* owner = exfat_deleted_owner(cluster);
        // Leaving here on null also covers a null `on_show`: the comparison below is reached with
        // a real owner, so it cannot match by both being null.
        if (owner == nullptr) continue;
        marks[cluster] =
            static_cast<uint8_t>(owner == on_show ? MapMark::current_file : MapMark::deleted);
    }
}

void mark_deleted(uint32_t cluster, void* context) {
    uint8_t* marks = static_cast<uint8_t*>(context);
    // Only a free mark gives way, so a deleted chain running into clusters since taken by live
    // files does not hide them.
    if (marks[cluster] == static_cast<uint8_t>(MapMark::free))
        marks[cluster] = static_cast<uint8_t>(MapMark::deleted);
}

void mark_deleted_entry(const FileRecord& record, uint32_t first_cluster, void* context) {
    walk_deleted_chain(first_cluster, record.size, mark_deleted, context);
}

// The deleted file the status line names on the sector on show, and the
// marks its chain is to take.
struct DeletedOnShow {
    const FileRecord* record;
    uint8_t* marks;
};

// Unlike mark_deleted this replaces whatever mark is there, including the deleted mark the earlier
// pass gave the same cluster.
void mark_current(uint32_t cluster, void* context) {
    static_cast<uint8_t*>(context)[cluster] = static_cast<uint8_t>(MapMark::current_file);
}

void mark_deleted_on_show(const FileRecord& record, uint32_t first_cluster, void* context) {
    const DeletedOnShow* on_show = static_cast<const DeletedOnShow*>(context);
    // Compared by address, not by name: deleted entries have lost their first name byte, so two of
    // them may read alike.
    if (&record == on_show->record)
        walk_deleted_chain(first_cluster, record.size, mark_current, on_show->marks);
}

// Every data cluster a damaged run touches is bad.
void mark_damaged_clusters(uint8_t* marks) {
    for_each_damaged_run(
        [](uint64_t first, uint64_t end, void* context) {
            auto* marks = static_cast<uint8_t*>(context);
            const uint64_t data = disc.fat.first_data_sector;
            // The run lies wholly in the system area, where system_mark asks for damage itself.
            if (end <= data) return;
            // A run may begin before the data area and end past the last whole cluster, so both
            // ends are clamped. A run wholly past the last cluster leaves `from` above `last`, and
            // the loop does nothing.
            const uint32_t from = cluster_of_position(static_cast<uint32_t>(std::max(first, data)));
            const uint32_t last = std::min(cluster_of_position(static_cast<uint32_t>(end - 1)),
                                           disc.fat.cluster_limit - 1);
            for (uint32_t c = from; c <= last; ++c) marks[c] = static_cast<uint8_t>(MapMark::bad);
        },
        marks);
}

// A line of text built piece by piece, cut at its size.
class Line {
  public:
    // Writes the terminator at once, so `size` must be at least 1; append also needs a terminated
    // text to measure.
    Line(char* text, size_t size) : text_(text), size_(size) { text_[0] = '\0'; }
    // The format is argument 2 and the values start at 3 because `this` counts as argument 1.
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list values;
        va_start(values, format);
        append(format, values);
        va_end(values);
    }
    // A part of a list: ": " before the first, ", " before the others.
    void item(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        add("%s", items_++ == 0 ? ": " : ", ");
        va_list values;
        va_start(values, format);
        append(format, values);
        va_end(values);
    }

  private:
    void append(const char* format, va_list values) {
        const size_t used = std::strlen(text_);
        // With room for nothing but the terminator the text stays as it is. Otherwise vsnprintf
        // gets the space left, cuts what does not fit and terminates it.
        if (used + 1 < size_) std::vsnprintf(text_ + used, size_ - used, format, values);
    }

    char* text_;
    size_t size_;
    // Counts calls of item, even those whose text was cut, to choose the separator.
    int items_ = 0;
};

// Hexadecimal, padded to at least `digits`: 18 alone at 4 digits gives "sector 0012", and 18 to 31
// gives "sectors 0012-001F".
void add_range(Line& line, const char* unit, uint32_t first, uint32_t last, int digits) {
    if (first == last)
        line.add("%s %0*X", unit, digits, static_cast<unsigned>(first));
    else
        line.add("%ss %0*X-%0*X", unit, digits, static_cast<unsigned>(first), digits,
                 static_cast<unsigned>(last));
}

int sector_digits() {
    return disc.geometry.wide != 0 ? 8 : 4;
}

void describe_system_run(const CellRun& run, Line& line) {
    add_range(line, "sector", run.first, run.last, sector_digits());
    for (uint64_t sector = run.first; sector <= run.last;) {
        const SystemPart part = system_part(sector);
        if (part.mark == MapMark::root) {
            line.item("root directory");
        } else if (part.mark == MapMark::fat) {
            // fat_in_use counts from 0 and fat_copy from 1, so a value of 1 tags FAT 2. At 0 no
            // copy is tagged.
            const bool in_use =
                disc.fat.fat_in_use != 0 && part.fat_copy == disc.fat.fat_in_use + 1;
            line.item("FAT %d%s", part.fat_copy, in_use ? " (in use)" : "");
        } else {
            // Sector 0 and the reserved sectors form one part but get separate names. "reserved
            // sectors" needs a part reaching past sector 0 and a run doing so too: with 1 reserved
            // sector, `end` is 1 and just "boot sector" appears. exFAT's alignment sectors after
            // the FATs also carry the boot mark and are named reserved here.
            if (sector == 0) line.item("boot sector");
            if (part.end > 1 && run.last >= 1) line.item("reserved sectors");
        }
        sector = part.end;
    }
    if (damaged_in(run.first, run.last)) line.item("damaged");
}

void add_name(Line& line, const FileRecord& record) {
    // Cuts a long exFAT name at 39 characters so one file cannot fill the whole line.
    char name[40];
    file_list_name(record, name, sizeof name);
    line.item("%s", name);
}

// The distinct names of a run's clusters, in the order the run meets them.
class NameList {
  public:
    void take(const FileRecord* record) {
        // Null is accepted so callers can pass lookups unchecked. Once the list is full, further
        // names are dropped without notice.
        if (record == nullptr || count_ == kept) return;
        for (int k = 0; k < count_; ++k)
            if (records_[k] == record) return;
        records_[count_++] = record;
    }
    void add_to(Line& line) const {
        for (int k = 0; k < count_; ++k) add_name(line, *records_[k]);
    }

  private:
    static constexpr int kept = 8;  // more than a row can show
    const FileRecord* records_[kept] = {};
    int count_ = 0;
};

struct RunCounts {
    // Indexed by the MapMark value, so map_mark_count has to grow with the enum.
    uint32_t by_mark[map_mark_count] = {};
    uint32_t lost = 0;  // allocated, reached by no entry
    bool root = false;
};

// Gathers names and counts over the whole run first, then writes them in a fixed order: root,
// names, lost, free, recoverable, cross-linked, bad. If the line is cut, the later counts go
// first.
void describe_cluster_run(const CellRun& run, const uint8_t* marks, Line& line) {
    add_range(line, "cluster", run.first, run.last, cluster_digits(disc_fat_width()));
    NameList names;
    RunCounts counts;
    for (uint32_t cluster = run.first; cluster <= run.last; ++cluster) {
        ++counts.by_mark[marks[cluster]];
        const FileRecord* owner = live_owner(cluster);
        // Taken before the live owner so that a cluster reached by two chains lists both files.
        names.take(earlier_owner_of(cluster));
        names.take(owner);
        // cluster_owner is consulted only where no live owner exists; a live file's cluster adds
        // no further name through it.
        names.take(owner == nullptr ? cluster_owner(cluster) : nullptr);
        if (owner == nullptr && is_root_chain(cluster)) counts.root = true;
        // The mark test leaves out the root's chain, free clusters and bad ones, which have no
        // live owner either but are not lost.
        if (owner == nullptr && marks[cluster] == static_cast<uint8_t>(MapMark::file))
            ++counts.lost;
    }
    if (counts.root) line.item("root directory");
    names.add_to(line);
    const auto count_of = [&counts](MapMark mark) {
        return static_cast<unsigned>(counts.by_mark[static_cast<int>(mark)]);
    };
    if (counts.lost != 0) line.item("%u lost", static_cast<unsigned>(counts.lost));
    if (count_of(MapMark::free) != 0) line.item("%u free", count_of(MapMark::free));
    if (count_of(MapMark::deleted) != 0) line.item("%u recoverable", count_of(MapMark::deleted));
    if (count_of(MapMark::cross_linked) != 0)
        line.item("%u cross-linked", count_of(MapMark::cross_linked));
    if (count_of(MapMark::bad) != 0) line.item("%u bad", count_of(MapMark::bad));
}

}  // namespace

MapGrid map_grid(uint32_t clusters_per_cell) {
    MapGrid grid;
    // A scale of 0 is raised to 1, as it would otherwise become a divisor of 0 below.
    grid.clusters_per_cell = std::max<uint32_t>(clusters_per_cell, 1);
    const uint64_t sectors = uint64_t{grid.clusters_per_cell} * disc.fat.sectors_per_cluster;
    // The product can pass 32 bits at a large scale; capped, it still covers a system area whose
    // size fits in 32 bits.
    grid.sectors_per_cell = static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX));
    grid.system_cells = cells_for(disc.fat.first_data_sector, grid.sectors_per_cell);
    grid.data_cells = cells_for(cluster_count(), grid.clusters_per_cell);
    grid.tail_cells = volume_end() > data_end() ? 1 : 0;
    return grid;
}

// Binary search for the smallest scale that fits. With 354 clusters of 2 sectors, data from sector
// 12, no tail and 100 cells, scale 3 needs 2 + 118 = 120 and scale 4 needs 2 + 89 = 91, so the
// answer is 4.
uint32_t whole_volume_scale(uint32_t cells) {
    uint64_t low = 1;
    // At this scale the system area and the data area take at most one cell each, so no larger one
    // can save cells. It is also the result when `cells` is too small even for that.
    uint64_t high = std::max<uint64_t>({cluster_count(), disc.fat.first_data_sector, 1});
    while (low < high) {
        const uint64_t middle = (low + high) / 2;
        if (cells_at_scale(middle) <= cells)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<uint32_t>(low);
}

// The inverse of cell_of_sector. At 4 clusters of 2 sectors a cell, data from sector 12 and
// cluster_limit 356, cell 1 is sectors 8-11, cut short by the data area; cell 2 is clusters 2-5,
// and cell 90 is clusters 354-355, beginning on sector 716.
CellRun cell_run(const MapGrid& grid, uint32_t cell) {
    CellRun run;
    if (cell < grid.system_cells) {
        run.first = cell * grid.sectors_per_cell;
        run.last =
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t{run.first} + grid.sectors_per_cell,
                                                     disc.fat.first_data_sector) -
                                  1);
        run.first_sector = run.first;
        return run;
    }
    // The subtraction cannot wrap: cells below system_cells have already returned.
    if (cell - grid.system_cells < grid.data_cells) {
        const uint64_t first = 2 + uint64_t{cell - grid.system_cells} * grid.clusters_per_cell;
        run.clusters = true;
        run.first = static_cast<uint32_t>(first);
        run.last = static_cast<uint32_t>(
            std::min<uint64_t>(first + grid.clusters_per_cell, disc.fat.cluster_limit) - 1);
        run.first_sector = static_cast<uint32_t>(disc.fat.first_data_sector +
                                                 (first - 2) * disc.fat.sectors_per_cluster);
        return run;
    }
    // Any number past the data cells ends up here, so `cell` must be below cell_count() for the
    // run to mean something.
    run.first = static_cast<uint32_t>(data_end());
    run.last = static_cast<uint32_t>(volume_end() - 1);
    run.first_sector = run.first;
    return run;
}

// On the grid of 2 system cells, data from sector 12 and 4 clusters of 2 sectors a cell, sector
// 100 is the cluster at offset (100 - 12) / 2 = 44, thus cell 2 + 44 / 4 = 13. The offset counts
// from 0, not from cluster number 2.
uint32_t cell_of_sector(const MapGrid& grid, uint32_t logical_sector) {
    if (logical_sector < disc.fat.first_data_sector) return logical_sector / grid.sectors_per_cell;
    if (logical_sector < data_end()) {
        const uint32_t cluster =
            (logical_sector - disc.fat.first_data_sector) / disc.fat.sectors_per_cluster;
        return grid.system_cells + cluster / grid.clusters_per_cell;
    }
    return grid.cell_count() - 1;
}

// Works in layers: live use first, deleted files over what is free, then damage over everything.
// The first loop overwrites all earlier marks from cluster 2 up, so an array can be used again for
// the same disc.
void mark_clusters(uint32_t current_cluster, uint8_t* marks) {
    const FileRecord* current = live_owner(current_cluster);
    const FatWidth width = disc_fat_width();
    for (uint32_t cluster = 2; cluster < disc.fat.cluster_limit; ++cluster)
        marks[cluster] = static_cast<uint8_t>(cluster_mark(cluster, current, width));
    if (disc.fat.kind == VolumeKind::exfat) {
        mark_exfat_deleted(current_cluster, marks);
        return mark_damaged_clusters(marks);
    }
    for_each_deleted_entry(mark_deleted_entry, marks);
    // With no live file on show, the sector may belong to a deleted one; its chain is then walked
    // again to be marked as the current file.
    if (current == nullptr && is_data_cluster(current_cluster)) {
        DeletedOnShow on_show{deleted_owner_of(current_cluster), marks};
        if (on_show.record != nullptr) for_each_deleted_entry(mark_deleted_on_show, &on_show);
    }
    // Has to come last: the steps above would overwrite the bad marks it sets, which come from
    // damaged sectors and need not appear in the FAT.
    mark_damaged_clusters(marks);
}

MapMark cell_mark(const MapGrid& grid, uint32_t cell, const uint8_t* marks) {
    const CellRun run = cell_run(grid, cell);
    if (!run.clusters) return cell < grid.system_cells ? system_mark(run) : MapMark::unused;
    uint8_t mark = 0;
    for (uint32_t cluster = run.first; cluster <= run.last; ++cluster)
        mark = std::max(mark, marks[cluster]);
    return static_cast<MapMark>(mark);
}

void describe_cell(const MapGrid& grid, uint32_t cell, const uint8_t* marks, char* text,
                   size_t size) {
    // Line's constructor writes a terminator, which needs at least one byte.
    if (size == 0) return;
    Line line(text, size);
    const CellRun run = cell_run(grid, cell);
    if (run.clusters) {
        describe_cluster_run(run, marks, line);
    } else if (cell < grid.system_cells) {
        describe_system_run(run, line);
    } else {
        add_range(line, "sector", run.first, run.last, sector_digits());
        line.item("past the last cluster");
    }
}
