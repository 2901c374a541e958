// Keys and clicks to CommandCodes through the KeyTable; plain waits, the
// abort test, and the key definition file. Owns the KeyTable and the key file
// name; reads DiscState for the click map. Never moves on the disc.
#pragma once
#include <cstdint>

// The commands every key file binds, and with them those added since: a key
// file that ends before a later command leaves its built-in key in place.
constexpr int editor_command_count = 29;
constexpr int later_command_count = 1;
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
};

extern uint8_t key_table[command_count];
extern const uint8_t default_key_table[command_count];
// The key file's name as typed (host names are case-sensitive; messages show
// it in upper case), at most 81 characters.
extern char key_file_name[82];

uint16_t read_command(uint16_t show_block);
uint16_t read_editor_key();
uint16_t map_pointer_click(uint16_t button);
uint16_t wait_for_key(uint16_t mouse_mapped);
uint16_t key_pressed();
void load_key_file(const char* name);

void reset_key_input_state();
