#include "fat/file_navigation.h"

#include <cstring>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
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
