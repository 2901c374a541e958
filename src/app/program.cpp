// The program's entry: start-up of every platform hook, the command line,
// the drive loop and the one shutdown routine, also run on the interrupt
// signal. Remembers which hooks start-up has taken so that only those are
// given back.
#include "app/program.h"

#include <cctype>

#include "app/raw_format.h"
#include "disc/sector_access.h"
#include "disc/write_history.h"
#include "editor/command_loop.h"
#include "editor/cursor_decoding.h"
#include "editor/key_input.h"
#include "fat/build_file.h"
#include "fat/chain_proposal.h"
#include "fat/damaged_sectors.h"
#include "fat/directory.h"
#include "fat/fat_copies.h"
#include "fat/trim_to_size.h"
#include "navigate/map_page.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "search/search.h"
#include "state/comparison.h"
#include "state/disc_state.h"
#include "state/saved_position.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"
#include "view/difference_line.h"
#include "view/modified_mark.h"
#include "view/sector_view.h"

namespace {

constexpr uint16_t clock_colours = 0x3C;

// Hooks start-up has taken (cleared as shutdown gives each back).
bool clock_hooked = false;
bool parameter_table_hooked = false;

// "/" also begins every absolute path on this host, so a "/" argument is a
// switch only as a single letter ("/V"); "/home/me/keys.mrv" names a file.
bool is_switch(const char* argument) {
    if (argument[0] == '-') return true;
    return argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0';
}

// The first argument starting with "-" or "/" is the switch (V: verbose);
// of the others, a single one names the key definition file.
void read_command_line(int argc, char** argv) {
    const char* names[2] = {nullptr, nullptr};
    int name_count = 0;
    bool switch_seen = false;
    for (int i = 1; i < argc; ++i) {
        if (!switch_seen && is_switch(argv[i])) {
            switch_seen = true;
            if (std::toupper(static_cast<unsigned char>(argv[i][1])) == 'V')
                disc.status.verbose = 1;
            continue;
        }
        if (name_count < 2) names[name_count] = argv[i];
        ++name_count;
    }
    if (name_count == 1) load_key_file(names[0]);
}

}  // namespace

void start_up_program() {
    install_interrupt_handler(abort_program);
    screen_attribute = working_attribute;
    clock_enable(true, clock_colours);
    clock_hooked = true;
    dos_disc_reset();
    reset_disc_system();
    mouse_detect();
    set_text_cursor_visible(false);
    hook_disc_parameter_table(true);
    parameter_table_hooked = true;
    clear_screen();
    draw_header();
}

int program_main(int argc, char** argv) {
    start_up_program();
    read_command_line(argc, argv);
    run_drive_loop();
    restore_system();
    release_directory_copy();
    return 0;
}

void restore_system() {
    close_output_file();
    if (clock_hooked) {
        clock_hooked = false;
        clock_enable(false, 0);
    }
    if (parameter_table_hooked) {
        parameter_table_hooked = false;
        hook_disc_parameter_table(false);
    }
    reset_disc_system();
    restore_screen();
    dos_disc_reset();
    mouse_hide();
}

void abort_program(int) {
    restore_system();
    write_standard_error("MORVANE aborted. System cleaned up\n");
    end_program(1);
}

void reset_program_state() {
    reset_build_file();
    release_directory_copy();
    reset_memory_state();
    reset_disc_state();
    reset_screen_state();
    reset_keyboard_state();
    reset_clock_state();
    reset_sector_access_state();
    reset_key_input_state();
    reset_search_state();
    reset_navigate_state();
    reset_comparison();
    forget_described_formats();
    reset_damaged_sectors();
    reset_fat_copies();
    forget_file_size();
    reset_chain_proposal();
    reset_write_history();
    reset_saved_position();
    reset_status_line();
    reset_modified_mark();
    reset_difference_line();
    reset_map_page();
    reset_cursor_decoding();
    reset_command_loop();
    boot_sector_read = 0;
    clock_hooked = false;
    parameter_table_hooked = false;
}
