// The EditorCommands: one row each with its default key and its help text,
// and the KeyTable of keys bound now. Reads nothing; the key file and tests
// write the KeyTable, everything else only reads it.
#pragma once
#include <array>
#include <cstdint>

// The commands every key file binds, and with them those added since: a key
// file that ends before a later command leaves its built-in key in place.
constexpr int editor_command_count = 29;
constexpr int later_command_count = 8;
constexpr int command_count = editor_command_count + later_command_count;
constexpr uint16_t command_help = 0xFF00;
constexpr uint16_t command_base = 0xFF01;  // + EditorCommand index
// Clicks on the panes; above every command code.
constexpr uint16_t click_hex_pane = 0xFF40;
constexpr uint16_t click_ascii_pane = 0xFF41;

// EditorCommand indices, in KeyTable order.
enum EditorCommand : int {
    cmd_cursor_left,
    cmd_cursor_right,
    cmd_cursor_up,
    cmd_cursor_down,
    cmd_previous_sector,
    cmd_next_sector,
    cmd_previous_track,
    cmd_next_track,
    cmd_new_sector,
    cmd_new_track,
    cmd_new_logical_sector,
    cmd_search_string,
    cmd_search_bytes,
    cmd_search_next,
    cmd_write_sector,
    cmd_paste_sector,
    cmd_cycle_sections,
    cmd_cycle_sides,
    cmd_switch_pane,
    cmd_finish_edit,
    cmd_new_cluster,
    cmd_next_cluster,
    cmd_previous_cluster,
    cmd_named_file,
    cmd_root_directory,
    cmd_build_file,
    cmd_dos_command,
    cmd_update_directory,
    cmd_seek_test,
    // Later commands
    cmd_switch_fat_copy,
    cmd_compare_drive,
    cmd_next_difference,
    cmd_undo_write,
    cmd_redo_write,
    cmd_disc_map,
    cmd_fat_differences,
    cmd_damaged_files,
};

// One EditorCommand: the KeyCode it has when no key file is loaded and its
// line on the first help page.
struct EditorCommandRow {
    EditorCommand command;
    uint8_t default_key;
    const char* help_text;
};

// Every EditorCommand, in KeyTable order.
inline constexpr EditorCommandRow editor_command_table[] = {
    {cmd_cursor_left, 0xCB, "move cursor left"},
    {cmd_cursor_right, 0xCD, "move cursor right"},
    {cmd_cursor_up, 0xC8, "move cursor up"},
    {cmd_cursor_down, 0xD0, "move cursor down"},
    {cmd_previous_sector, 0xC9, "go to previous sector"},             // PgUp
    {cmd_next_sector, 0xD1, "go to next sector"},                     // PgDn
    {cmd_previous_track, 0xD2, "go to previous track"},               // Ins
    {cmd_next_track, 0xD3, "go to next track"},                       // Del
    {cmd_new_sector, 0x9F, "select new sector"},                      // Alt-S
    {cmd_new_track, 0x94, "select new track"},                        // Alt-T
    {cmd_new_logical_sector, 0xA6, "select new logical sector"},      // Alt-L
    {cmd_search_string, 0xA1, "search for a string"},                 // Alt-F
    {cmd_search_bytes, 0xA2, "search for a sequence of bytes"},       // Alt-G
    {cmd_search_next, 0xB1, "search for next occurrence"},            // Alt-N
    {cmd_write_sector, 0x91, "write sector to disc"},                 // Alt-W
    {cmd_paste_sector, 0x99, "paste sector"},                         // Alt-P
    {cmd_cycle_sections, 0xC7, "cycle between displayed sections"},   // Home
    {cmd_cycle_sides, 0xCF, "cycle through disc sides"},              // End
    {cmd_switch_pane, 0x09, "switch between hexadecimal and ASCII"},  // Tab
    {cmd_finish_edit, 0x1B, "finish edit"},                           // Esc
    {cmd_new_cluster, 0xAE, "select new cluster"},                    // Alt-C
    {cmd_next_cluster, 0x3E, "go to next cluster in file"},           // >
    {cmd_previous_cluster, 0x3C, "go to previous cluster in file"},   // <
    {cmd_named_file, 0x06, "go to start of named file"},              // Ctrl-F
    {cmd_root_directory, 0x93, "go to start of root directory"},      // Alt-R
    {cmd_build_file, 0xB2, "build a file"},                           // Alt-M
    {cmd_dos_command, 0x92, "execute a DOS command"},                 // Alt-E
    {cmd_update_directory, 0x96, "update memory copy of directory"},  // Alt-U
    {cmd_seek_test, 0x90, "perform seek test"},                       // Alt-Q
    // Later commands
    {cmd_switch_fat_copy, 0x9E, "switch FAT copy"},              // Alt-A
    {cmd_compare_drive, 0xA5, "compare with another drive"},     // Alt-K
    {cmd_next_difference, 0xA4, "go to next differing sector"},  // Alt-J
    {cmd_undo_write, 0xAC, "undo last write"},                   // Alt-Z
    {cmd_redo_write, 0x95, "redo undone write"},                 // Alt-Y
    {cmd_disc_map, 0x98, "show map of disc"},                    // Alt-O
    {cmd_fat_differences, 0xA0, "list FAT copy differences"},    // Alt-D
    {cmd_damaged_files, 0xB0, "list files on damaged sectors"},  // Alt-B
};

constexpr bool rows_in_command_order() {
    int index = 0;
    for (const EditorCommandRow& row : editor_command_table)
        if (row.command != index++) return false;
    return index == command_count;
}
static_assert(rows_in_command_order(), "one row per EditorCommand, in KeyTable order");

// The default keys in KeyTable order, read off the table above.
inline constexpr std::array<uint8_t, command_count> default_key_table = [] {
    std::array<uint8_t, command_count> keys{};
    for (int n = 0; n < command_count; ++n) keys[n] = editor_command_table[n].default_key;
    return keys;
}();

// The KeyCode bound to each EditorCommand now.
extern uint8_t key_table[command_count];

// The key file's name as typed (host names are case-sensitive; messages show
// it in upper case), at most 81 characters.
extern char key_file_name[82];

// The key file "!" loads and the name key_file_name holds at start.
inline constexpr char default_key_file_name[] = "KEYS.MRV";

// Puts the default keys into the KeyTable.
void reset_key_table();
