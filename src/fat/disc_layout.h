// The disc map's model: the volume from its first sector to its last cut
// into cells, each a run of sectors of the system area (boot and reserved
// sectors, FAT copies, root directory) or of clusters of the data area, and
// what each run holds. Reads the layout, the FAT copy in use, the ClusterMap,
// the cross-links and the deleted entries; never touches the disc.
#pragma once
#include <cstddef>
#include <cstdint>

// What a run holds, in rising importance: a cell holding several shows the
// most important.
enum class MapMark : uint8_t {
    unused,  // sectors past the last whole cluster
    free,
    fat,           // the FAT copies
    root,          // the root directory (FAT32: its cluster chain)
    boot,          // the boot sector and the reserved sectors
    file,          // a file's cluster, or an allocated one no entry reaches
    directory,     // a subdirectory's cluster
    deleted,       // free, and most likely holding a deleted file's data
    current_file,  // the file that owns the sector on show
    cross_linked,  // reached by two chains
    bad,           // marked bad in the FAT, or a damaged sector
};
constexpr int map_mark_count = 11;

// The cells at one scale: cells of `clusters_per_cell` clusters over the
// data area; before it, cells of as many sectors from sector 0 (the last one
// shorter when the data area does not start on a cell); after it, one cell
// for the sectors past the last whole cluster, when there are any.
struct MapGrid {
    uint32_t clusters_per_cell = 1;
    uint32_t sectors_per_cell = 1;  // of the system area
    uint32_t system_cells = 0;
    uint32_t data_cells = 0;
    uint32_t tail_cells = 0;
    uint32_t cell_count() const { return system_cells + data_cells + tail_cells; }
};
MapGrid map_grid(uint32_t clusters_per_cell);
// The fewest clusters per cell at which the whole volume fits in `cells`.
uint32_t whole_volume_scale(uint32_t cells);

// A cell's run: clusters first..last, or logical sectors first..last;
// `first_sector` is the logical sector the run begins on either way.
struct CellRun {
    bool clusters = false;
    uint32_t first = 0, last = 0;
    uint32_t first_sector = 0;
};
CellRun cell_run(const MapGrid& grid, uint32_t cell);
// The cell holding a logical sector (the last cell for one past the volume).
uint32_t cell_of_sector(const MapGrid& grid, uint32_t logical_sector);

// One MapMark per cluster into `marks` (cluster_limit bytes, indexed by the
// cluster number; 0 and 1 are left alone), with the file that owns
// `current_cluster` marked current_file.
void mark_clusters(uint32_t current_cluster, uint8_t* marks);
// The most important mark of a cell's run.
MapMark cell_mark(const MapGrid& grid, uint32_t cell, const uint8_t* marks);
// One line naming the cell's run and what it holds, at most size - 1
// characters: "clusters 0300-030B: STORY.TXT, 3 free".
void describe_cell(const MapGrid& grid, uint32_t cell, const uint8_t* marks, char* text,
                   size_t size);
