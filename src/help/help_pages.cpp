// The three help pages: the commands with their keys, and the disc figures.
#include <cstdio>

#include "disc/disc_errors.h"
#include "fat/cross_links.h"
#include "fat/fat_copies.h"
#include "help/help.h"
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

// `stay` marks a key with no meaning on a page.
enum Page { page_1, page_2, page_3, leave_help, stay };

// Waits for one of the page's keys, compared as raw KeyCodes (the KeyTable
// plays no part); any other key repeats the wait.
Page wait_for_page_key(Page on_return, Page on_backspace, Page on_escape) {
    for (;;) {
        const uint16_t key = wait_for_key(Clicks::as_return_or_escape);
        Page next = stay;
        if (key == key_return) next = on_return;
        if (key == key_escape) next = on_escape;
        if (key == key_backspace) next = on_backspace;
        if (next != stay) return next;
    }
}

void show_command_lines(int first, int last) {
    for (int i = first; i <= last; ++i) {
        screen_print("\t\t\t\t\t\t\t");
        key_name(key_table[i]);
        screen_print("\r\t%s:\n", editor_command_table[i].help_text);
        screen_attribute = working_attribute;
    }
}

Page show_page_1() {
    clear_screen();
    screen_print("%s1\n\n", page_title);
    show_command_lines(0, 15);
    // Later commands take the first of the two free rows above the prompt.
    show_command_lines(cmd_switch_fat_copy, cmd_switch_fat_copy);
    screen_print("\n\t\t   Press [Return] for Page 2 or [Esc] to exit");
    return wait_for_page_key(page_2, stay, leave_help);
}

Page show_page_2() {
    clear_screen();
    screen_print("\r%s2\n\n", page_title);
    show_command_lines(16, 28);
    screen_print("\n\n   Press [Return] for Page 3, [Backspace] for Page 1 or [Esc] to exit");
    return wait_for_page_key(page_3, page_1, leave_help);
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

// The FAT type on a wide disc (and the type the cluster count implies, when
// that differs), in the row that is blank on a small one.
void show_fat_type_row() {
    if (disc.geometry.wide != 0) {
        screen_print("\t\t\t  FAT Type:                 FAT%u", disc.fat.fat_bits);
        if (disc.fat.count_fat_bits != 0 && disc.fat.count_fat_bits != disc.fat.fat_bits)
            screen_print("  (clusters: FAT%u)", disc.fat.count_fat_bits);
    }
    screen_print("\n");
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
    show_figure("Sectors Per Track:   ", sectors_on_track());
    show_figure("Tracks Per Head:     ", disc.geometry.max_track + 1u);
    show_figure("Heads:               ", disc.geometry.max_side + 1u);
    show_figure("Logical Sectors:     ", disc.geometry.logical_sectors);
    show_figure("Sectors Per Cluster: ", disc.fat.sectors_per_cluster);
    show_figure("Clusters On Disc:    ", disc.fat.cluster_limit);
    show_figure("Sectors Per FAT:     ", disc.fat.sectors_per_fat);
    show_fat_type_row();
    show_figure("Files On Disc:       ", disc.directory.file_count);
    show_figure("Directories On Disc: ", disc.directory.directory_count);
    show_fat_copy_figures();
    show_cross_link_row();
}

void show_centred_error_line() {
    char line[screen_width + 1];
    const int length = std::snprintf(line, sizeof line, "Last disc controller error: %s",
                                     disc_status_name(disc.status.last_disc_failure));
    for (int i = 0; i < (screen_width - length) / 2; ++i) emit_char(' ');
    screen_print("%s", line);
}

Page show_page_3() {
    clear_screen();
    screen_print("\r%s3\n\n", page_title);
    show_disc_figures();
    show_centred_error_line();
    screen_print("\n\n\t\t MORVANE disc sector editor\n\n");
    screen_print("\t\tPress [Return] to exit or [Backspace] for Page 2");
    return wait_for_page_key(leave_help, page_2, leave_help);
}

}  // namespace

void show_help() {
    Page page = page_1;
    while (page != leave_help) {
        switch (page) {
            case page_1:
                page = show_page_1();
                break;
            case page_2:
                page = show_page_2();
                break;
            case page_3:
                page = show_page_3();
                break;
            case leave_help:
            case stay:
                break;
        }
    }
}
