// The three help pages: the commands with their keys, and the disc figures.
#include <cstdio>
#include <cstring>

#include "disc/disc_errors.h"
#include "fat/cross_links.h"
#include "fat/exfat_directory.h"
#include "fat/exfat_volume.h"
#include "fat/fat_copies.h"
#include "fat/long_names.h"
#include "help/help.h"
#include "help/help_layout.h"
#include "platform/key_codes.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "ui/key_names.h"
#include "ui/key_wait.h"
#include "ui/screen_helpers.h"

namespace {

constexpr const char* page_title = "\t\t\t   MORVANE Help Menu  Page ";
constexpr int screen_width = 80;

// Pages are numbered from 0: the command pages of help_layout, then the
// statistics page. `leave_help` and `stay` are not pages.
constexpr int statistics_page = help_layout.pages;
constexpr int leave_help = -1;
constexpr int stay = -2;

// Waits for one of the page's keys, compared as raw KeyCodes (the KeyTable
// plays no part); any other key repeats the wait.
int wait_for_page_key(int on_return, int on_backspace, int on_escape) {
    for (;;) {
        const uint16_t key = wait_for_key(Clicks::as_return_or_escape);
        int next = stay;
        if (key == key_return) next = on_return;
        if (key == key_escape) next = on_escape;
        if (key == key_backspace) next = on_backspace;
        if (next != stay) return next;
    }
}

void show_command_lines(const HelpCommandPage& rows) {
    for (int i = 0; i < rows.rows; ++i) {
        const int command = rows.command[i];
        screen_print("\t\t\t\t\t\t\t");
        key_name(key_table[command]);
        screen_print("\r\t%s:\n", editor_command_table[command].help_text);
        screen_attribute = working_attribute;
    }
}

int show_first_page() {
    clear_screen();
    screen_print("%s1\n\n", page_title);
    show_command_lines(help_layout.page[0]);
    screen_print("\n\t\t   Press [Return] for Page 2 or [Esc] to exit");
    return wait_for_page_key(1, stay, leave_help);
}

int show_command_page(int page) {
    clear_screen();
    screen_print("\r%s%d\n\n", page_title, page + 1);
    show_command_lines(help_layout.page[page]);
    screen_print("\n\n   Press [Return] for Page %d, [Backspace] for Page %d or [Esc] to exit",
                 page + 2, page);
    return wait_for_page_key(page + 1, page - 1, leave_help);
}

// The row under the counts: which FAT copy the collection reads when it is
// not the first, and whether the copies differ. Blank when neither.
void show_fat_copy_figures() {
    const char* difference = fat_difference_text();
    if (disc.fat.fat_in_use != 0)
        screen_print("\t\t\t  FAT copy %u in use  ", disc.fat.fat_in_use + 1u);
    if (difference != nullptr) {
        if (disc.fat.fat_in_use == 0) screen_print("\t\t\t  ");
        screen_print("%s", difference);
    }
    screen_print("\n");
}

// One row of figures: the label padded to its column, then the value five
// digits wide as a small disc's 16-bit fields hold it, or ten on a wide disc.
void show_figure(const char* label, uint64_t value) {
    if (disc.geometry.wide != 0)
        screen_print("\t\t\t  %s%10u\n", label, static_cast<unsigned>(value));
    else
        screen_print("\t\t\t  %s%5u\n", label, static_cast<unsigned>(value & 0xFFFF));
}

// The FAT type on a wide disc, under the figures it follows from, and the
// type its cluster count alone would give when that differs (a FAT32 volume
// of few clusters). A small disc has no such row.
void show_fat_type_row() {
    if (disc.geometry.wide == 0) return;
    screen_print("\t\t\t  FAT Type:            %s", volume_kind_name(disc.fat.kind));
    if (disc.fat.count_kind != VolumeKind::raw && disc.fat.count_kind != disc.fat.kind)
        screen_print(" (cluster count of a %s)", volume_kind_name(disc.fat.count_kind));
    if (disc.fat.kind == VolumeKind::exfat)
        screen_print("  serial %04X-%04X", exfat_boot().serial >> 16, exfat_boot().serial & 0xFFFF);
    screen_print("\n");
}

// exFAT, in place of the blank row under the FAT type: where the bitmap and
// the up-case table lie, and the space the bitmap marks in use.
void show_exfat_row() {
    const uint64_t used = uint64_t{exfat_clusters_in_use()} * disc.fat.sectors_per_cluster *
                          disc.geometry.bytes_per_sector;
    screen_print("\t\t\t  Bitmap %X, up-case table %X, %llu KB in use\n",
                 static_cast<unsigned>(exfat_bitmap_cluster()),
                 static_cast<unsigned>(exfat_upcase_cluster()),
                 static_cast<unsigned long long>(used / 1024));
}

// A row of the geometry, said to be nominal on exFAT (which has none).
void show_geometry_figure(const char* label, uint64_t value) {
    if (disc.fat.kind != VolumeKind::exfat) return show_figure(label, value);
    screen_print("\t\t\t  %s%10u  (nominal)\n", label, static_cast<unsigned>(value));
}

// Clusters two chains reach, in the row under the FAT copies: blank when
// there are none.
void show_cross_link_row() {
    const uint32_t crossed = cross_linked_count();
    if (crossed != 0)
        screen_print("\t\t\t  Cross-linked clusters: %u", static_cast<unsigned>(crossed));
    screen_print("\n");
}

void show_disc_figures() {
    screen_print("\t\t\t\tDISC STATISTICS\n\n");
    show_figure("Bytes Per Sector:    ", disc.geometry.bytes_per_sector);
    show_geometry_figure("Sectors Per Track:   ", sectors_on_track());
    show_geometry_figure("Tracks Per Head:     ", disc.geometry.max_track + 1u);
    show_geometry_figure("Heads:               ", disc.geometry.max_side + 1u);
    show_figure("Logical Sectors:     ", disc.geometry.logical_sectors);
    show_figure("Sectors Per Cluster: ", disc.fat.sectors_per_cluster);
    show_figure("Clusters On Disc:    ", disc.fat.cluster_limit);
    show_figure("Sectors Per FAT:     ", disc.fat.sectors_per_fat);
    show_fat_type_row();
    if (disc.fat.kind == VolumeKind::exfat)
        show_exfat_row();
    else
        screen_print("\n");
    show_figure("Files On Disc:       ", disc.directory.file_count);
    show_figure("Directories On Disc: ", disc.directory.directory_count);
    show_fat_copy_figures();
    show_cross_link_row();
}

// Prints `line` from column (80 - length) / 2.
void show_centred(const char* line) {
    const int length = static_cast<int>(std::strlen(line));
    for (int i = 0; i < (screen_width - length) / 2; ++i) emit_char(' ');
    screen_print("%s", line);
}

void show_centred_error_line() {
    char line[screen_width + 1];
    std::snprintf(line, sizeof line, "Last disc controller error: %s",
                  disc_status_name(disc.status.last_disc_failure));
    show_centred(line);
}

// On a disc whose files have long names, the row under the error line says
// how many and how Ctrl-F takes them; on any other disc it stays blank.
void show_long_name_row() {
    const uint32_t named = long_name_count();
    if (named == 0) return;
    char line[screen_width + 1];
    std::snprintf(line, sizeof line,
                  "Long names: %u - Ctrl-F takes them; ?ld note.txt finds a deleted one",
                  static_cast<unsigned>(named));
    show_centred(line);
}

int show_statistics_page() {
    clear_screen();
    screen_print("\r%s%d\n\n", page_title, statistics_page + 1);
    show_disc_figures();
    show_centred_error_line();
    screen_print("\n");
    show_long_name_row();
    screen_print("\n\t\t MORVANE disc sector editor\n\n");
    screen_print("\t\tPress [Return] to exit or [Backspace] for Page %d\n\n", statistics_page);
    show_centred("Every write is journaled first: morvane-undo undo IMAGE puts it back");
    return wait_for_page_key(leave_help, statistics_page - 1, leave_help);
}

}  // namespace

void show_help() {
    int page = 0;
    while (page != leave_help) {
        if (page == 0)
            page = show_first_page();
        else if (page < statistics_page)
            page = show_command_page(page);
        else
            page = show_statistics_page();
    }
}
