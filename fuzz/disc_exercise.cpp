// What the image targets do with a disc in drive A: recognition with the
// whole directory collection, the status line at the sectors the image
// holds (and at the edges of the geometry, where 16-bit numbers wrap), path
// look-ups by the names the collection found and by a few awkward paths, the
// disc map at the whole-volume scale and at one cell a cluster, the FAT copy
// differences, the proposed chains of deleted files, the files on damaged
// sectors, and a second collection pass. Aborts when a property does not
// hold.
#include "disc_exercise.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "disc/sector_access.h"
#include "fat/chain_proposal.h"
#include "fat/cross_links.h"
#include "fat/damaged_sectors.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/disc_layout.h"
#include "fat/exfat_directory.h"
#include "fat/fat_differences.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "fat/long_names.h"
#include "fuzz_run.h"
#include "platform/clock.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "view/disc_map.h"
#include "view/sector_view.h"

namespace {

constexpr uint32_t edge_sectors = 64;
constexpr int record_paths = 32;

const char* const awkward_paths[] = {
    "",
    "\\",
    "..",
    ".",
    "README",
    "README.",
    "LONGFILENAME",
    "A\\B\\C\\D\\E",
    "DOCS\\",
    "SUBDIR\\FILE.TXT",
    "\\\\\\\\",
    "a.b.c",
    "COMMAND.COM",
    "12345678.123\\X",
};

void draw_status_at(uint32_t logical_sector) {
    go_to_logical_sector(logical_sector);
    fuzz::require(disc.position.side <= disc.geometry.max_side, "side within the geometry");
    fuzz::require(disc.position.sector >= disc.geometry.first_sector &&
                      disc.position.sector <= disc.geometry.sectors_per_track,
                  "sector within the track");
    draw_status_line();
}

void draw_every_status_line(size_t image_size, uint32_t draw_limit) {
    const uint64_t geometry = uint64_t{sectors_on_track()} * (disc.geometry.max_side + 1u) *
                              (disc.geometry.max_track + 1u);
    const uint64_t logical_limit = geometry < 0x10000 ? geometry : 0x10000;
    const uint64_t in_image = image_size / disc.geometry.bytes_per_sector + edge_sectors;
    uint64_t first_run = in_image < logical_limit ? in_image : logical_limit;
    if (first_run > draw_limit) first_run = draw_limit;
    for (uint32_t l = 0; l < first_run; ++l) draw_status_at(l);
    const uint64_t last_start = logical_limit > edge_sectors ? logical_limit - edge_sectors : 0;
    for (uint64_t l = last_start > first_run ? last_start : first_run; l < logical_limit; ++l)
        draw_status_at(static_cast<uint32_t>(l));
}

// The name of a FileRecord as a path from the root ("NAME.EXT"; on exFAT,
// which has no short names, the long name).
std::string record_path(const FileRecord& record) {
    if (disc.fat.kind == VolumeKind::exfat) {
        char text[82];
        file_display_name(record, text, sizeof text);
        return text;
    }
    std::string name(record.name, 8), extension(record.extension, 3);
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? name : name + "." + extension;
}

void look_up(const std::string& path) {
    char line[82] = {};
    std::strncpy(line, path.c_str(), sizeof line - 1);
    const uint16_t s = disc.position.side, c = disc.position.sector;
    const uint32_t t = disc.position.track;
    const uint32_t found = find_file(line);
    if (found == 0)
        fuzz::require(
            disc.position.side == s && disc.position.track == t && disc.position.sector == c,
            "a failed look-up puts the position back");
}

void look_up_paths() {
    for (const char* path : awkward_paths) look_up(path);
    int n = 0;
    for (const FileRecord* r = disc.directory.file_records; r != nullptr && n < record_paths;
         r = r->next, ++n)
        look_up(record_path(*r));
}

// What the commands rely on after a collection: every link names a row of
// the map, every owner is a collected record, and one record per entry counted.
void check_directory_copy() {
    std::set<const FileRecord*> records;
    for (const FileRecord* r = disc.directory.file_records; r != nullptr; r = r->next)
        records.insert(r);
    fuzz::require(
        records.size() == size_t{disc.directory.file_count} + disc.directory.directory_count,
        "one record per file and directory counted");
    // exFAT's allocation bitmap and up-case table own their clusters too,
    // with records of their own outside the file list.
    for (const FileRecord* table : {exfat_bitmap_record(), exfat_upcase_record()})
        if (table != nullptr) records.insert(table);
    for (uint32_t c = 0; c < disc.fat.cluster_limit; ++c) {
        const ClusterRow row = cluster_row_of(c);
        fuzz::require(row.next < disc.fat.cluster_limit, "next link within the map");
        fuzz::require(row.previous < disc.fat.cluster_limit, "previous link within the map");
        fuzz::require(row.owner == nullptr || records.count(row.owner) == 1,
                      "owners are collected records");
    }
}

// Every cell of a scale marked, named and found again from its first sector;
// at most `limit` cells from the start, and the last ones.
void check_map_cells(const MapView& view, uint32_t limit) {
    const uint32_t count = view.grid.cell_count();
    fuzz::require(count != 0, "the map has cells");
    char text[81];
    for (uint32_t cell = 0; cell < count; ++cell) {
        if (cell == limit && count > limit + edge_sectors) cell = count - edge_sectors;
        cell_mark(view.grid, cell, view.marks);
        describe_cell(view.grid, cell, view.marks, text, sizeof text);
        fuzz::require(cell_of_sector(view.grid, cell_run(view.grid, cell).first_sector) == cell,
                      "a cell's first sector lies in that cell");
    }
}

// The map as the page opens it, and at one cell a cluster.
void exercise_disc_map(uint32_t limit) {
    std::vector<uint8_t> marks(disc.fat.cluster_limit);
    const uint32_t sector = logical_sector_of_position();
    mark_clusters(cluster_of_position(sector), marks.data());
    MapView view;
    view.marks = marks.data();
    view.grid = map_grid(whole_volume_scale(map_page_cells));
    fuzz::require(view.grid.cell_count() <= map_page_cells, "the whole volume fits the page");
    view.cursor = cell_of_sector(view.grid, sector);
    draw_disc_map(view);
    check_map_cells(view, map_page_cells);
    view.grid = map_grid(1);
    check_map_cells(view, limit);
    fuzz::require(cross_linked_count() <= disc.fat.cluster_limit, "cross-links are clusters");
}

// Differing clusters in order, inside the map, owned by collected records
// (an exFAT volume's bitmap and up-case table have records of their own);
// every page line fits its row.
void check_fat_differences() {
    std::set<const FileRecord*> records;
    for (const FileRecord* r = disc.directory.file_records; r != nullptr; r = r->next)
        records.insert(r);
    if (disc.fat.kind == VolumeKind::exfat)
        records.insert({exfat_bitmap_record(), exfat_upcase_record()});
    FatDifferences found;
    if (find_fat_differences(found) != 1) return;
    for (uint32_t k = 0; k < found.cluster_count; ++k) {
        const DifferingCluster& row = found.clusters[k];
        fuzz::require(row.cluster >= 2 && row.cluster < disc.fat.cluster_limit,
                      "a differing cluster is a data cluster");
        fuzz::require(k == 0 || found.clusters[k - 1].cluster < row.cluster,
                      "differing clusters in order");
        for (uint16_t copy = 0; copy < found.copies; ++copy)
            fuzz::require(row.owners[copy] == nullptr || records.count(row.owners[copy]) == 1,
                          "owners in each copy are collected records");
    }
    PageLines page;
    difference_lines(found, page);
    for (uint32_t k = 0; k < page.count; ++k)
        fuzz::require(std::strlen(page.lines[k].text) <= 79, "a page line fits its row");
    release_page_lines(page);
    release_fat_differences(found);
}

// > from a deleted file's first cluster walks its proposal, each step
// forwards (< back), and stops after the clusters it proposes.
void check_proposals() {
    int checked = 0;
    for (uint32_t c = 2; c < disc.fat.cluster_limit && checked < 8; ++c) {
        if (deleted_owner_of(c) == nullptr) continue;
        ++checked;
        const ChainProposal proposal = deleted_file_proposal(c);
        fuzz::require(proposal.found >= 1 && proposal.found <= proposal.wanted,
                      "a deleted owner's proposal holds its first cluster");
        // Into another deleted file's first cluster, > follows that file.
        if (proposal.other_entry != 0) continue;
        uint32_t steps = 1;
        for (uint32_t at = c, next = 0; (next = step_in_file(at, true)) != 0; at = next, ++steps) {
            fuzz::require(next > at && next <= proposal.last,
                          "a step goes forwards in the proposal");
            fuzz::require(step_in_file(next, false) == at, "< undoes >");
        }
        fuzz::require(steps == proposal.found, "the steps visit every proposed cluster");
        char text[80];
        describe_proposal(fat_proposal_volume(), proposal, text, sizeof text);
        fuzz::require(std::strlen(text) < sizeof text, "the proposal's text fits");
    }
}

void check_line(const char* line, uint32_t cluster, void*) {
    fuzz::require(std::strlen(line) < 1024, "a damaged file line fits its buffer");
    fuzz::require(cluster == 0 || cluster < disc.fat.cluster_limit,
                  "a line's cluster is a cluster");
}

// The first sectors, every eighth sector of the image and its last bytes damaged.
void check_damaged_files(size_t image_size) {
    DamageList list;
    add_damaged_run(list, DamagedRun{0, 4, true, DamageCause::listed});
    for (uint64_t s = 8; s < image_size / 512 && s < 4096; s += 8)
        add_damaged_run(list, DamagedRun{s, 1, true, DamageCause::crc_error});
    add_damaged_run(list, DamagedRun{image_size / 2, image_size, false, DamageCause::non_tried});
    keep_damage_list(0, list);
    fuzz::require(damaged_file_lines(check_line, nullptr) >= 0, "the damaged files are listed");
    draw_status_at(0);
    reset_damaged_sectors();
}

}  // namespace

namespace fuzz {

void exercise_disc(size_t image_size, uint32_t draw_limit) {
    clock_enable(true, 0x3C);
    hook_disc_parameter_table(true);
    disc.position.drive = 0;
    if (recognise_disc() != 1 || disc.status.dos_format != 1) return;
    fuzz::require(disc.fat.fat_copy != nullptr && disc.fat.cluster_map != nullptr,
                  "a recognised disc has its FAT copy and cluster map");
    check_directory_copy();
    draw_every_status_line(image_size, draw_limit);
    look_up_paths();
    exercise_disc_map(draw_limit);
    check_fat_differences();
    check_proposals();
    check_damaged_files(image_size);
    if (update_directory_copy() == 1) {
        check_directory_copy();
        draw_status_at(disc.fat.first_data_sector);
    }
    restore_system();
}

}  // namespace fuzz
