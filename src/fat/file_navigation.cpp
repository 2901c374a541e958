#include "fat/file_navigation.h"

#include <cstring>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/cross_links.h"
#include "fat/damaged_sectors.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t name_length = entry_name_length;
constexpr uint16_t stored_name_length = entry_name_length + entry_extension_length;

// Both chains that reach a cross-linked cluster: "STORY.TXT and NOTES.TXT"
// (the FAT32 root's chain has no entry: "root directory").
void show_cross_linked_owners(uint32_t cluster) {
    char earlier[short_name_size];
    char later[short_name_size] = "--------.---";
    const FileRecord* record = earlier_owner_of(cluster);
    if (record != nullptr) file_record_name(*record, earlier);
    if (const FileRecord* owner = disc.fat.cluster_map[cluster].owner)
        file_record_name(*owner, later);
    screen_print("%s and %s", record != nullptr ? earlier : "root directory", later);
}

// The owner's name as stored, blanks included, or dashes for a cluster that
// no collected file holds (or that has no ClusterMap row). A deleted owner
// shows "?" for its first letter, as Ctrl-F takes it, and a mark after.
void show_owner(uint32_t cluster) {
    const FileRecord* owner = cluster_owner(cluster);
    if (is_cross_linked(cluster)) {
        show_cross_linked_owners(cluster);
    } else if (owner == nullptr) {
        screen_print("--------.---");
    } else {
        char name[short_name_size];
        file_record_name(*owner, name, NameForm::padded);
        screen_print(is_deleted(*owner) ? "%s  (deleted)" : "%s", name);
    }
}

bool is_directory_cluster(uint32_t cluster) {
    return is_data_cluster(cluster) && disc.fat.directory_flags[cluster] != 0;
}

// The 11-byte search name of one path component; `path` is left on the
// character after it ('\\', NUL, or whatever did not fit). A "?" in place of
// the first letter (no name may hold one) stands for a deleted entry's E5h.
void build_search_name(const char*& path, char* name) {
    for (uint16_t k = 0; k < name_length; ++k) {
        bool take = *path != '\0' && *path != '.' && *path != '\\';
        name[k] = take ? *path++ : ' ';
    }
    if (name[0] == '?') name[0] = static_cast<char>(entry_deleted);
    if (*path == '.') ++path;
    for (uint16_t k = name_length; k < stored_name_length; ++k) {
        bool take = *path != '\0' && *path != '\\';
        name[k] = take ? *path++ : ' ';
    }
}

// The first entry of a directory whose 11 name bytes are `name`, or null.
// Every slot is compared, deleted ones and those past an end mark included.
const uint8_t* find_entry(uint32_t directory, const char* name) {
    uint16_t per_sector = static_cast<uint16_t>(disc.geometry.bytes_per_sector / entry_size);
    uint16_t budget = directory_capacity(directory);
    for (uint16_t index = 0; index < budget; ++index) {
        uint16_t slot = static_cast<uint16_t>(index % per_sector);
        if (slot == 0 && read_directory_sector(directory, index) != 0) return nullptr;
        const uint8_t* entry = sector_buffer + slot * entry_size;
        if (std::memcmp(entry, name, stored_name_length) == 0) return entry;
    }
    return nullptr;
}

void report_failure(const char* text) {
    clear_message_rows();
    press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
}

void report_collection_failure(int16_t result) {
    if (result == -1) {
        report_disc_error(Transfer::read);
    } else if (result == 0) {
        report_failure("Out of memory!");
    } else {
        report_failure("Disc error - unrecognised format/no disc");
    }
}

}  // namespace

void show_cluster_owner(uint32_t cluster) {
    // A directory cluster that no entry owns is the FAT32 root's chain.
    if (cluster_owner(cluster) == nullptr && is_directory_cluster(cluster)) {
        screen_print("(root directory)");
        return;
    }
    show_owner(cluster);
    if (is_directory_cluster(cluster)) screen_print("  <DIR>");
}

bool current_sector_damaged() {
    DamageCause cause;
    return sector_damage(logical_sector_of_position(), cause);
}

void show_damage_mark(const char* before) {
    if (current_sector_damaged()) screen_print("%sunreadable", before);
}

void show_cluster_status() {
    uint32_t logical = logical_sector_of_position();
    disc.position.cluster = cluster_of_position(logical);
    screen_print("  Logical sector: ");
    uint16_t before = console_cursor;
    screen_print("%04X", static_cast<unsigned>(logical));
    status_cells.note_number(logical_number, before, logical);
    screen_print("  Cluster: ");
    if (disc.position.cluster == cluster_marker()) {
        screen_print("****  ");
        show_damage_mark("");
    } else {
        before = console_cursor;
        screen_print("%04X", static_cast<unsigned>(disc.position.cluster));
        status_cells.note_number(cluster_number, before, disc.position.cluster);
        screen_print("  Filename: ");
        show_cluster_owner(disc.position.cluster);
        show_damage_mark("  ");
    }
    clear_to_end_of_line();
    screen_print("\n");
}

void describe_cluster_status(StatusLayout& layout, uint32_t (&numbers)[status_number_count]) {
    const uint32_t logical = logical_sector_of_position();
    const uint32_t cluster = cluster_of_position(logical);
    disc.position.cluster = cluster;
    numbers[logical_number] = logical;
    numbers[cluster_number] = cluster;
    layout.unreadable = current_sector_damaged() ? 1 : 0;
    layout.cluster_shown = cluster != cluster_marker();
    if (!layout.cluster_shown) return;
    // A deleted owner keeps E5h as its first name byte, so its layout differs.
    const FileRecord* owner = cluster_owner(cluster);
    layout.owned = owner != nullptr;
    if (layout.owned) {
        std::memcpy(layout.owner, owner->name, sizeof owner->name);
        std::memcpy(layout.owner + sizeof owner->name, owner->extension, sizeof owner->extension);
    }
    layout.directory = is_directory_cluster(cluster);
    layout.cross_linked = is_cross_linked(cluster);
    if (const FileRecord* earlier = layout.cross_linked ? earlier_owner_of(cluster) : nullptr) {
        std::memcpy(layout.earlier_owner, earlier->name, sizeof earlier->name);
        std::memcpy(layout.earlier_owner + sizeof earlier->name, earlier->extension,
                    sizeof earlier->extension);
    }
}

int16_t go_to_named_file() {
    if (disc.status.dos_format != 1) return 0;
    for (;;) {
        if (prompt_line("File: ", NumberHint::none) <= 0) return 0;
        uint32_t cluster = find_file(input_line);
        if (cluster != 0) {
            go_to_cluster(cluster);
            return 1;
        }
        screen_print("No such file!");
    }
}

void go_to_root_directory() {
    if (disc.status.dos_format != 1) return;
    disc.position.side = disc.fat.root_side;
    disc.position.track = disc.fat.root_track;
    disc.position.sector = disc.fat.root_sector;
}

int16_t update_directory_copy() {
    if (disc.status.dos_format != 1) return 0;
    save_position();
    disc.position.side = 0;
    disc.position.track = 0;
    disc.position.sector = 1;
    if (read_current_sector() != 0) {
        report_disc_error(Transfer::read);
        return -1;
    }
    int16_t result = collect_directory();
    if (result != 1) {
        report_collection_failure(result);
        return -1;
    }
    restore_position();
    return 1;
}

uint32_t find_file(char* path) {
    for (char* c = path; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    save_position();
    uint32_t cluster = find_path(path, 0);
    if (cluster == 0) restore_position();
    return cluster;
}

uint32_t find_path(const char* path, uint32_t directory) {
    if (disc.fat.cluster_map == nullptr) return 0;
    for (;;) {
        char name[stored_name_length];
        build_search_name(path, name);
        const uint8_t* entry = find_entry(directory, name);
        if (entry == nullptr) return 0;
        uint32_t first = first_cluster_of(entry);
        // Clusters 0 and 1 and those past the map hold no file data.
        if (!is_data_cluster(first)) return 0;
        if (*path == '\0') return first;
        if ((entry[entry_attribute] & attribute_directory) == 0) return 0;
        ++path;
        directory = first;
    }
}
