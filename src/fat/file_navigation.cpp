#include "fat/file_navigation.h"

#include <cstring>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "platform/code_page.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/long_name.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t name_length = entry_name_length;
constexpr uint16_t stored_name_length = entry_name_length + entry_extension_length;

// One component of a typed path, as a long name is compared with it: the
// CP437 bytes up to the separator or the end.
struct TypedName {
    const char* text;
    size_t length;
};

TypedName typed_component(const char* path) {
    size_t length = 0;
    while (path[length] != '\0' && !is_path_separator(path[length])) ++length;
    return TypedName{path, length};
}

// The 11-byte search name of one path component; `path` is left on the
// character after it (a separator, NUL, or whatever did not fit). A "?" in
// place of the first letter (no name may hold one) stands for a deleted
// entry's E5h.
void build_search_name(const char*& path, char* name) {
    for (uint16_t k = 0; k < name_length; ++k) {
        bool take = *path != '\0' && *path != '.' && !is_path_separator(*path);
        name[k] = take ? *path++ : ' ';
    }
    if (name[0] == '?') name[0] = static_cast<char>(entry_deleted);
    if (*path == '.') ++path;
    for (uint16_t k = name_length; k < stored_name_length; ++k) {
        bool take = *path != '\0' && !is_path_separator(*path);
        name[k] = take ? *path++ : ' ';
    }
}

// The long name equals the typed name without regard to case; a "?" typed
// first stands for a deleted file's first letter.
bool long_name_matches(const uint16_t* units, uint16_t count, TypedName typed, bool deleted) {
    if (count != typed.length) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t code = static_cast<uint8_t>(typed.text[i]);
        if (i == 0 && deleted && code == '?') continue;
        if (fold_name_case(unicode_of_cp437(code)) != fold_name_case(units[i])) return false;
    }
    return true;
}

// The short entry after `run` answers to the typed name by its long name,
// or, deleted, by its short name with the first letter the slots restore.
bool named_through_slots(const LongNameRun& run, const uint8_t* entry, TypedName typed,
                         const char* name) {
    const uint16_t* units = nullptr;
    const uint16_t count = long_name_of(run, entry, units);
    if (count == 0) return false;
    const bool deleted = entry[0] == entry_deleted;
    if (long_name_matches(units, count, typed, deleted)) return true;
    if (!deleted) return false;
    return static_cast<char>(restored_first_letter(entry, run.checksum)) == name[0] &&
           std::memcmp(entry + 1, name + 1, stored_name_length - 1) == 0;
}

// The first entry of a directory whose 11 name bytes are `name`, or whose
// long name is `typed`, or null. Every slot is compared, deleted ones and
// those past an end mark included.
const uint8_t* find_entry(uint32_t directory, const char* name, TypedName typed,
                          bool& by_long_name) {
    by_long_name = false;
    LongNameRun run;
    clear_long_name_run(run);
    uint16_t per_sector = static_cast<uint16_t>(disc.geometry.bytes_per_sector / entry_size);
    uint16_t budget = directory_capacity(directory);
    for (uint16_t index = 0; index < budget; ++index) {
        uint16_t slot = static_cast<uint16_t>(index % per_sector);
        if (slot == 0 && read_directory_sector(directory, index) != 0) return nullptr;
        const uint8_t* entry = sector_buffer + slot * entry_size;
        if (std::memcmp(entry, name, stored_name_length) == 0) return entry;
        if (is_long_name_slot(entry)) {
            add_long_name_slot(run, entry);
            continue;
        }
        if (named_through_slots(run, entry, typed, name)) {
            by_long_name = true;
            return entry;
        }
        clear_long_name_run(run);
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
    uint32_t cluster =
        disc.fat.kind == VolumeKind::exfat ? find_exfat_path(path) : find_path(path, 0);
    if (cluster == 0) restore_position();
    return cluster;
}

uint32_t find_path(const char* path, uint32_t directory) {
    if (!has_cluster_map()) return 0;
    for (;;) {
        const TypedName typed = typed_component(path);
        char name[stored_name_length];
        build_search_name(path, name);
        bool by_long_name = false;
        const uint8_t* entry = find_entry(directory, name, typed, by_long_name);
        // A long name is the whole component; a short one may have left
        // characters that did not fit.
        if (by_long_name) path = typed.text + typed.length;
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
