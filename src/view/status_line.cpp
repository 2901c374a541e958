#include "view/status_line.h"

#include <cstring>
#include <span>
#include <type_traits>

#include "fat/cross_links.h"
#include "fat/damaged_sectors.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/entry_decode.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "fat/long_names.h"
#include "platform/code_page.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "state/logical_sector.h"
#include "state/long_name.h"
#include "ui/screen_helpers.h"
#include "ui/status_cells.h"
#include "view/sector_view.h"

namespace {

// Everything the status line shows apart from the digits of its numbers. Two
// draws with equal StatusShown differ only in those digits.
struct StatusShown {
    // The one owner's long name (a handle of the pool of this generation),
    // 0 for none.
    uint32_t long_name = 0;
    uint32_t long_name_generation = 0;
    uint8_t drive = 0, dos_format = 0;
    uint8_t wide = 0;            // 1: the wide layout of rows 1 and 2
    uint8_t help_label = 0;      // 1: the mouse's "Help" on the title row
    uint8_t cluster_digits = 0;  // 0: no cluster part
    uint8_t cluster_shown = 0;   // 1: a cluster number, else asterisks
    uint8_t unreadable = 0;      // 1: a sector the damaged sectors name
    uint8_t directory = 0;       // "  <DIR>" after the owner
    uint8_t unowned = 0;         // Unowned: what a cluster with no owner is
    uint8_t cross_linked = 0;    // "EARLIER and LATER"
    // The owner's name bytes as stored (E5h first: deleted), and a
    // cross-linked cluster's first owner; zeros for none (a stored name is
    // never zeros).
    char owner[11] = {};
    char earlier_owner[11] = {};
};

// What the owner part says of a cluster no file owns.
enum Unowned : uint8_t {
    no_owner,     // dashes
    root_chain,   // "(root directory)": the FAT32 or exFAT root's chain
    free_cluster  // "(free)": exFAT, the allocation bitmap's clear bit
};

constexpr uint8_t status_attribute = 0x1B;
constexpr uint8_t help_label_attribute = 0x39;
constexpr uint16_t help_label_column = 65;
constexpr char help_label[] = "Help";
// Rows 1 and 2 run on as one line of this many cells a row: the small
// layout's file name wraps onto row 2 as the console wraps it.
constexpr uint16_t row_cells = 80;
constexpr uint16_t gap_cells = 2;
// The small layout's cluster; the wide one's follows the disc's FAT.
constexpr uint8_t small_cluster_digits = 4;

enum class Value : uint8_t { drive_letter, decimal, hex, cluster, owner };

// One field: its label, what follows it and the commands a left and a right
// click on it stand for. A number takes at least `cells` digits (the cluster:
// the wide layout's cluster digits when 0); the owner answers to `cells` cells of a
// click after its label.
struct StatusField {
    const char* label;
    Value value;
    StatusNumber number;
    uint8_t cells;
    bool new_row;   // starts row 2 at column 0, else follows a two-cell gap
    bool dos_only;  // shown on MS-DOS discs only (these come last)
    int left, right;
};

constexpr StatusNumber no_number = status_number_count;

constexpr StatusField small_layout[] = {
    {"Drive: ", Value::drive_letter, no_number, 1, false, false, cmd_finish_edit, cmd_finish_edit},
    {"Side: ", Value::decimal, side_number, 1, false, false, cmd_cycle_sides, cmd_cycle_sides},
    {"Track: ", Value::hex, track_number, 3, false, false, cmd_next_track, cmd_previous_track},
    {"Sector: ", Value::hex, sector_number, 2, false, false, cmd_next_sector, cmd_previous_sector},
    {"Logical sector: ", Value::hex, logical_number, 4, false, true, cmd_next_sector,
     cmd_previous_sector},
    {"Cluster: ", Value::cluster, cluster_number, small_cluster_digits, false, true,
     cmd_next_cluster, cmd_previous_cluster},
    {"Filename: ", Value::owner, no_number, 11, false, true, cmd_named_file, cmd_named_file},
};

// More than 65,535 sectors, or FAT32: row 1 the position, row 2 the cluster.
constexpr StatusField wide_layout[] = {
    {"Drive: ", Value::drive_letter, no_number, 1, false, false, cmd_finish_edit, cmd_finish_edit},
    {"Side: ", Value::decimal, side_number, 1, false, false, cmd_cycle_sides, cmd_cycle_sides},
    {"Track: ", Value::hex, track_number, 5, false, false, cmd_next_track, cmd_previous_track},
    {"Sector: ", Value::hex, sector_number, 2, false, false, cmd_next_sector, cmd_previous_sector},
    {"Logical sector: ", Value::hex, logical_number, 8, false, false, cmd_next_sector,
     cmd_previous_sector},
    {"Cluster: ", Value::cluster, cluster_number, 0, true, false, cmd_next_cluster,
     cmd_previous_cluster},
    {"Filename: ", Value::owner, no_number, 12, false, false, cmd_named_file, cmd_named_file},
};

std::span<const StatusField> status_layout(bool wide) {
    if (wide) return wide_layout;
    return small_layout;
}

// The fields a draw shows: the MS-DOS ones only on an MS-DOS disc.
size_t shown_field_count(std::span<const StatusField> layout, bool dos) {
    size_t count = 0;
    while (count < layout.size() && (dos || !layout[count].dos_only)) ++count;
    return count;
}

uint8_t layout_cluster_digits(bool wide) {
    return static_cast<uint8_t>(wide ? cluster_digits(disc_fat_width()) : small_cluster_digits);
}

uint16_t decimal_digits(uint32_t value) {
    uint16_t digits = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10) ++digits;
    return digits;
}

uint16_t hex_digits(uint32_t value) {
    uint16_t digits = 1;
    for (uint32_t rest = value >> 4; rest != 0; rest >>= 4) ++digits;
    return digits;
}

uint16_t least_digits(const StatusField& field, uint8_t cluster_digits) {
    return field.cells != 0 ? field.cells : cluster_digits;
}

// Cells of a field's value as printed with `value`.
uint16_t value_cells(const StatusField& field, uint32_t value, uint8_t cluster_digits) {
    const uint16_t least = least_digits(field, cluster_digits);
    switch (field.value) {
        case Value::decimal:
            return decimal_digits(value);
        case Value::hex: {
            const uint16_t digits = hex_digits(value);
            return digits > least ? digits : least;
        }
        default:
            return least;
    }
}

// --- what is shown ---

void copy_name(char (&to)[11], const FileRecord& record) {
    std::memcpy(to, record.name, sizeof record.name);
    std::memcpy(to + sizeof record.name, record.extension, sizeof record.extension);
}

// The owner part of a cluster that has a number: the cross-linked pair, the
// FAT32 root's chain, or the one owner (dashes for none).
void describe_owner(StatusShown& shown, uint32_t cluster) {
    shown.directory = is_directory_cluster(cluster) ? 1 : 0;
    shown.cross_linked = is_cross_linked(cluster) ? 1 : 0;
    if (shown.cross_linked != 0) {
        if (const FileRecord* earlier = earlier_owner_of(cluster))
            copy_name(shown.earlier_owner, *earlier);
        if (const FileRecord* later = live_owner(cluster)) copy_name(shown.owner, *later);
        return;
    }
    const FileRecord* owner = cluster_owner(cluster);
    if (owner != nullptr) {
        copy_name(shown.owner, *owner);
        shown.long_name = owner->long_name;
        shown.long_name_generation = owner->long_name != 0 ? long_name_generation() : 0;
    } else if (shown.directory != 0) {
        // A directory cluster that no entry owns is the root's chain.
        shown.unowned = root_chain;
        shown.directory = 0;
    } else if (disc.fat.kind == VolumeKind::exfat && !exfat_cluster_in_use(cluster)) {
        shown.unowned = free_cluster;
    }
}

void describe_cluster(StatusShown& shown, uint32_t (&numbers)[status_number_count]) {
    const uint32_t logical = logical_sector_of_position();
    const uint32_t cluster = cluster_of_position(logical);
    disc.position.cluster = cluster;
    numbers[logical_number] = logical;
    numbers[cluster_number] = cluster;
    DamageCause cause;
    shown.unreadable = sector_damage(logical, cause) ? 1 : 0;
    shown.cluster_digits = layout_cluster_digits(shown.wide != 0);
    shown.cluster_shown = cluster != cluster_marker() ? 1 : 0;
    if (shown.cluster_shown != 0) describe_owner(shown, cluster);
}

// --- the text ---

bool is_named(const char (&name)[11]) {
    return name[0] != '\0';
}

FileRecord record_named(const char (&name)[11]) {
    FileRecord record{};
    std::memcpy(record.name, name, sizeof record.name);
    std::memcpy(record.extension, name + sizeof record.name, sizeof record.extension);
    return record;
}

// Both chains that reach a cross-linked cluster: "STORY.TXT and NOTES.TXT"
// (the FAT32 root's chain has no entry: "root directory").
void print_cross_linked_owners(const StatusShown& shown) {
    char earlier[short_name_size];
    char later[short_name_size] = "--------.---";
    if (is_named(shown.earlier_owner)) file_record_name(record_named(shown.earlier_owner), earlier);
    if (is_named(shown.owner)) file_record_name(record_named(shown.owner), later);
    screen_print("%s and %s", is_named(shown.earlier_owner) ? earlier : "root directory", later);
}

// Where the long name last drawn after the owner ends, counted along rows 1
// and 2 as one line (0: none drawn): the owner's click answers up to there.
uint16_t long_name_end = 0;

// The last cell a long name may take: it ends before column 80, with room
// for the marks that follow it.
constexpr uint16_t long_name_end_column = 79;
constexpr char ellipsis[] = "...";
constexpr char directory_mark[] = "  <DIR>";
constexpr char unreadable_gap_and_mark[] = "  unreadable";

// "  " and the owner's long name in code page 437, cut with an ellipsis so
// that `tail` cells still fit before column 80.
void print_long_name(const StatusShown& shown, uint16_t tail) {
    const uint16_t start = console_column();
    if (shown.long_name == 0 || start + gap_cells + tail >= long_name_end_column) return;
    const uint16_t room = static_cast<uint16_t>(long_name_end_column - start - gap_cells - tail);
    const uint16_t* units = nullptr;
    size_t count = long_name_units(shown.long_name, units);
    uint8_t codes[long_name_max_units];
    ucs2_to_cp437(units, count, codes);
    const bool cut = count > room;
    if (cut && room <= sizeof ellipsis - 1) return;
    if (cut) count = room - (sizeof ellipsis - 1);
    screen_print("  %.*s%s", static_cast<int>(count), reinterpret_cast<const char*>(codes),
                 cut ? ellipsis : "");
    long_name_end = static_cast<uint16_t>((console_row() - 1) * row_cells + console_column());
}

// "  (deleted)", or with the first letter restored the mark that says so
// where it fits before column 80 with `tail` cells after it.
void print_deleted_mark(bool restored, uint16_t tail) {
    constexpr char restored_mark[] = "  (deleted; first letter from its long name)";
    const bool fits = console_column() + sizeof restored_mark - 1 + tail <= long_name_end_column;
    screen_print("%s", restored && fits ? restored_mark : "  (deleted)");
}

// An exFAT file has only its long name: shown whole where it fits, and
// the deleted mark after it.
void print_exfat_owner(const StatusShown& shown, uint16_t tail) {
    const bool deleted = is_deleted(record_named(shown.owner));
    const uint16_t mark = deleted ? sizeof "  (deleted)" - 1 : 0;
    const uint16_t start = console_column();
    const uint16_t end = static_cast<uint16_t>(long_name_end_column - tail - mark);
    const uint16_t* units = nullptr;
    size_t count = long_name_units(shown.long_name, units);
    const uint16_t room = start < end ? static_cast<uint16_t>(end - start) : 0;
    uint8_t codes[long_name_max_units];
    ucs2_to_cp437(units, count, codes);
    const bool cut = count > room;
    if (cut) count = room > sizeof ellipsis - 1 ? room - (sizeof ellipsis - 1) : 0;
    screen_print("%.*s%s", static_cast<int>(count), reinterpret_cast<const char*>(codes),
                 cut ? ellipsis : "");
    long_name_end = static_cast<uint16_t>((console_row() - 1) * row_cells + console_column());
    if (deleted) screen_print("  (deleted)");
}

// The owner's name as stored, blanks included, or dashes for none, and its
// long name. A deleted owner shows "?" for its first letter, as Ctrl-F takes
// it (or the letter its long name restores), and a mark after.
void print_owner(const StatusShown& shown) {
    const uint16_t tail =
        static_cast<uint16_t>((shown.directory != 0 ? sizeof directory_mark - 1 : 0) +
                              (shown.unreadable != 0 ? sizeof unreadable_gap_and_mark - 1 : 0));
    if (shown.unowned == root_chain) {
        screen_print("(root directory)");
    } else if (shown.unowned == free_cluster) {
        screen_print("(free)");
    } else if (shown.cross_linked != 0) {
        print_cross_linked_owners(shown);
    } else if (!is_named(shown.owner)) {
        screen_print("--------.---");
    } else if (disc.fat.kind == VolumeKind::exfat) {
        print_exfat_owner(shown, tail);
    } else {
        const FileRecord record = record_named(shown.owner);
        char text[short_name_size];
        file_record_name(record, text, NameForm::padded);
        const uint8_t restored = restored_letter(shown.long_name);
        if (restored != 0) text[0] = static_cast<char>(restored);
        screen_print("%s", text);
        if (is_deleted(record)) print_deleted_mark(restored != 0, tail);
        print_long_name(shown, tail);
    }
    if (shown.directory != 0) screen_print("%s", directory_mark);
}

void print_unreadable_mark(const StatusShown& shown) {
    if (shown.unreadable != 0) screen_print("unreadable");
}

// A field's value at the cursor; its numbers are noted for the digits-only
// update.
void print_value(const StatusField& field, const StatusShown& shown,
                 const uint32_t (&numbers)[status_number_count]) {
    const uint16_t before = console_cursor;
    const int digits = least_digits(field, shown.cluster_digits);
    switch (field.value) {
        case Value::drive_letter:
            screen_print("%c", 'A' + shown.drive);
            return;
        case Value::decimal:
            screen_print("%u", static_cast<unsigned>(numbers[field.number]));
            break;
        case Value::hex:
            screen_print("%0*X", digits, static_cast<unsigned>(numbers[field.number]));
            break;
        case Value::cluster:
            if (shown.cluster_shown == 0) {
                screen_print("%.*s", digits, "********");
                return;
            }
            screen_print("%0*X", digits, static_cast<unsigned>(numbers[field.number]));
            break;
        case Value::owner:
            print_owner(shown);
            if (shown.unreadable != 0) screen_print("%s", unreadable_gap_and_mark);
            return;
    }
    status_cells.note_number(field.number, before, numbers[field.number],
                             field.value == Value::decimal ? 1 : static_cast<uint16_t>(digits));
}

// Rows 1 and 2 from column 0; the cursor is left on row 3.
void print_status_rows(const StatusShown& shown, const uint32_t (&numbers)[status_number_count]) {
    set_console_row_column(1, 0);
    screen_attribute = status_attribute;
    const std::span<const StatusField> layout = status_layout(shown.wide != 0);
    const size_t count = shown_field_count(layout, shown.dos_format == 1 || shown.wide != 0);
    for (size_t k = 0; k < count; ++k) {
        const StatusField& field = layout[k];
        if (field.new_row) {
            clear_to_end_of_line();
            set_console_row_column(2, 0);
        } else if (k != 0) {
            screen_print("  ");
        }
        if (field.value == Value::owner && shown.cluster_shown == 0) {
            // No cluster, no owner: the mark follows the asterisks' gap.
            print_unreadable_mark(shown);
            break;
        }
        screen_print("%s", field.label);
        print_value(field, shown, numbers);
    }
    // A four-digit track pushes the line right; blank what a longer line left.
    clear_to_end_of_line();
    screen_print(console_row() == 1 ? "\n\n" : "\n");
}

// The mouse's "Help" on the title row, written into its cells unless they
// show it already (the title row is redrawn blank on every redraw; over a
// scan they keep it). One compare of the four cells: this runs per sector.
void draw_help_label() {
    constexpr uint16_t count = sizeof help_label - 1;
    uint16_t label[count];
    for (uint16_t i = 0; i < count; ++i)
        label[i] = static_cast<uint16_t>(help_label_attribute << 8 | help_label[i]);
    const uint16_t* cells = video_info.text_buffer;
    if (cells != nullptr && std::memcmp(cells + help_label_column, label, sizeof label) == 0)
        return;
    for (uint16_t i = 0; i < count; ++i)
        write_cell(static_cast<uint16_t>(help_label_column + i), 0, label[i]);
}

// What the kept status cells show, when status_cells holds them.
StatusShown kept_shown;
uint32_t whole_draws = 0;

// Equal StatusShown are equal bytes: no padding, and the flags are 0 or 1.
static_assert(std::has_unique_object_representations_v<StatusShown>);

bool same_shown(const StatusShown& a, const StatusShown& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the status line is to show now, and its numbers; sets DiscState
// `cluster`.
StatusShown describe_status_line(uint32_t (&numbers)[status_number_count]) {
    StatusShown shown;
    shown.drive = static_cast<uint8_t>(disc.position.drive);
    shown.dos_format = static_cast<uint8_t>(disc.status.dos_format);
    shown.wide = disc.geometry.wide != 0 ? 1 : 0;
    shown.help_label = mouse_present != 0 ? 1 : 0;
    numbers[side_number] = disc.position.side;
    numbers[track_number] = disc.position.track;
    numbers[sector_number] = disc.position.sector;
    if (shown.dos_format == 1 || shown.wide != 0) describe_cluster(shown, numbers);
    return shown;
}

}  // namespace

// Over a long scan only the numbers change, and only their digits are
// written; the cells come out exactly as a whole redraw leaves them.
void draw_status_line() {
    uint32_t numbers[status_number_count] = {};
    const StatusShown shown = describe_status_line(numbers);
    if (shown.help_label != 0) draw_help_label();
    if (same_shown(shown, kept_shown) && status_cells.update(numbers)) {
        mouse_show();  // as the blanking of the line's end leaves the pointer
    } else {
        status_cells.forget();
        long_name_end = 0;
        print_status_rows(shown, numbers);
        status_cells.keep();
        kept_shown = shown;
        ++whole_draws;
    }
    screen_attribute = working_attribute;
    set_console_row_column(first_dump_row, 0);
}

uint16_t status_line_key_at(uint16_t row, uint16_t column, uint16_t button) {
    if (row == 0)
        return column >= help_label_column && column < help_label_column + sizeof help_label - 1
                   ? key_f1
                   : 0;
    if (row > 2 || column >= row_cells) return 0;
    // The fields as a draw lays them out now: the position numbers as they
    // stand, the others at their width (they never outgrow it on their layout).
    const bool wide = disc.geometry.wide != 0;
    const uint32_t position[] = {disc.position.side, disc.position.track, disc.position.sector};
    const uint8_t cluster_width = layout_cluster_digits(wide);
    const std::span<const StatusField> layout = status_layout(wide);
    const size_t count = shown_field_count(layout, disc.status.dos_format == 1 || wide);
    const uint32_t clicked = (row - 1u) * row_cells + column;
    uint32_t at = 0;
    for (size_t k = 0; k < count; ++k) {
        const StatusField& field = layout[k];
        if (field.new_row)
            at = row_cells;
        else if (k != 0)
            at += gap_cells;
        const uint32_t value = field.number < logical_number ? position[field.number] : 0;
        uint32_t end = at + std::strlen(field.label) + value_cells(field, value, cluster_width);
        if (field.value == Value::owner && long_name_end > end) end = long_name_end;
        if (clicked >= at && clicked < end)
            return key_table[button == 0 ? field.left : field.right];
        at = end;
    }
    return 0;
}

uint32_t status_line_whole_draws() {
    return whole_draws;
}

void reset_status_line() {
    status_cells.forget();
    kept_shown = StatusShown{};
    whole_draws = 0;
    long_name_end = 0;
}
