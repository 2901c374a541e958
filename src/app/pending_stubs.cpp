// Weak stand-ins for operations whose modules are still being written, so
// that the program links while they are. A real definition replaces each.
// This file goes away once every module is in.
#include <cstdint>

#include "disc/raw_format.h"
#include "disc/seek_test.h"
#include "fat/build_file.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "help/help.h"
#include "navigate/position_commands.h"
#include "navigate/prompt.h"
#include "navigate/write_paste.h"
#include "platform/dos_command.h"
#include "search/search.h"
#include "app/program.h"

// The linker takes an ordinary definition over a weak one without a duplicate symbol error, so a
// module can be added without touching its line here. When no other definition is linked, the weak
// one runs silently, which makes the return values below matter to their callers.
#define WEAK __attribute__((weak))

WEAK void raw_format_dialog() {}
// 0 reads as "not described", so disc_recognised gives up on the disc.
WEAK int16_t offer_raw_format_dialog() { return 0; }
WEAK void run_seek_test() {}
WEAK int16_t build_file() { return 0; }
WEAK void close_output_file() {}
// 1 counts as collected: collect_directory_tree goes on and recognition can succeed.
WEAK int16_t collect_directory() { return 1; }
WEAK void release_directory_copy() {}
WEAK void go_to_logical_sector(uint16_t) {}
WEAK void go_to_cluster(uint16_t) {}
WEAK uint16_t cluster_of_position(uint16_t) { return 0xFFFF; }
WEAK bool is_data_cluster(uint16_t) { return false; }
WEAK void show_cluster_status() {}
WEAK int16_t go_to_named_file() { return 0; }
WEAK void go_to_root_directory() {}
WEAK int16_t update_directory_copy() { return 0; }
WEAK void show_help() {}
WEAK void key_name(uint16_t) {}
WEAK int16_t ask_new_track() { return 0; }
WEAK int16_t ask_new_sector() { return 0; }
WEAK int16_t ask_new_side() { return 0; }
WEAK int16_t ask_new_cluster() { return 0; }
WEAK int16_t ask_new_logical_sector() { return 0; }
WEAK void save_position() {}
WEAK void restore_position() {}
// raw_format.cpp reads lines from the second byte, which leaves 81 bytes for 80 characters and the
// zero.
WEAK char input_line[82];
WEAK int16_t prompt_line(const char*, uint16_t) { return 0; }
WEAK int16_t confirm_write() { return 0; }
WEAK int16_t paste_sector() { return 0; }
WEAK uint16_t pattern_length;
WEAK int16_t search_for_string() { return 0; }
WEAK void enter_byte_sequence() {}
WEAK void search_disc(uint16_t) {}
WEAK void reset_search_state() {}
// Gives main an exit status of 0 unless the definition in program.cpp is linked.
__attribute__((weak)) int program_main(int, char**) { return 0; }
