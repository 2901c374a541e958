#include "editor/command_loop.h"

#include <cctype>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "disc/seek_test.h"
#include "editor/cursor_decoding.h"
#include "editor/dos_command.h"
#include "editor/key_input.h"
#include "fat/build_file.h"
#include "fat/chain_proposal.h"
#include "fat/exfat_volume.h"
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "help/help.h"
#include "navigate/map_page.h"
#include "navigate/position_commands.h"
#include "navigate/undo_write.h"
#include "navigate/write_paste.h"
#include "platform/screen.h"
#include "search/compare.h"
#include "search/search.h"
#include "state/disc_state.h"
#include "state/position_steps.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"
#include "view/difference_line.h"
#include "view/modified_mark.h"
#include "view/sector_view.h"

namespace {

constexpr uint16_t hex_pane = 0;
constexpr uint16_t ascii_pane = 1;

// Row 21 holds the notice of differing FAT copies.
bool fat_notice_on_screen = false;

// The state of one editor pass.
struct Pass {
    uint16_t offset = 0;
    uint16_t nibble = 0;
    uint16_t pane = hex_pane;
    int16_t result = 0;
    bool running = true;
    uint16_t sections = 1;
};

bool on_dos_disc() {
    return disc.status.dos_format == 1;
}

void end_pass(Pass& pass) {
    pass.running = false;
}

// Draws the view and puts the cursor where the pass starts (the entry offset,
// high digit, hexadecimal pane). Edits in the SectorBuffer are kept.
void redraw(Pass& pass) {
    draw_sector_view();
    start_cursor_decoding();
    disc.position.entry_section = 0;
    pass.nibble = 0;
    pass.pane = hex_pane;
    pass.offset = static_cast<uint16_t>(disc.position.entry_offset % section_bytes());
    disc.position.entry_offset = 0;
}

// The first pass on a newly recognised disc tells of differing FAT copies on
// row 21; the next pass takes the notice away.
void show_fat_difference_notice() {
    const char* notice = take_boot_region_notice();
    if (notice == nullptr) notice = take_fat_difference_notice();
    if (notice == nullptr && !fat_notice_on_screen) return;
    set_console_row_column(21, 0);
    if (notice != nullptr) screen_print("%s", notice);
    clear_to_end_of_line();
    fat_notice_on_screen = notice != nullptr;
}

// A notice that fell due while the pass went on (a FAT comparison left for
// idle time ended) is shown at once, unless row 21 holds another.
void show_late_notice() {
    if (!fat_notice_on_screen) show_fat_difference_notice();
}

// The idle work of the waits: the FAT comparison a large volume leaves.
IdleStep compare_fat_copies_while_idle() {
    if (!fat_comparison_pending()) return IdleStep::nothing_to_do;
    return continue_fat_comparison() ? IdleStep::more_to_do : IdleStep::just_done;
}

void cursor_left(Pass& pass) {
    pass.nibble ^= 1;
    if (pass.pane == ascii_pane || pass.nibble == 1) retreat_offset(pass.offset);
}

void cursor_right(Pass& pass) {
    pass.nibble ^= 1;
    if (pass.pane == ascii_pane || pass.nibble == 0) advance_offset(pass.offset);
}

void cursor_rows(Pass& pass, int rows) {
    pass.offset =
        static_cast<uint16_t>((pass.offset + 16 * rows + section_bytes()) % section_bytes());
}

void cycle_sections(Pass& pass) {
    if (disc.geometry.bytes_per_sector <= 256) return;
    ++disc.position.view_section;
    if (disc.position.view_section >= pass.sections) disc.position.view_section = 0;
    redraw(pass);
}

void cycle_sides(Pass& pass) {
    if (disc.geometry.max_side == 0) return;
    disc.position.side = disc.position.side >= disc.geometry.max_side
                             ? 0
                             : static_cast<uint16_t>(disc.position.side + 1);
    // Past the end of a partial last cylinder the cycle starts again at side 0.
    if (!inside_volume(disc.position.side, disc.position.track, disc.position.sector))
        disc.position.side = 0;
    end_pass(pass);
}

void finish_edit(Pass& pass) {
    clear_screen();
    pass.result = 1;
    end_pass(pass);
}

// Ending the pass reads the sector again.
void write_sector(Pass& pass) {
    if (confirm_write() != 1) return;
    const WriteCheck check = check_foreign_change();
    if (check == WriteCheck::reload) end_pass(pass);
    if (check != WriteCheck::write) return;
    if (write_current_sector() == -1)
        report_disc_error(Transfer::write);
    else
        remember_sector_as_read();
}

void paste(Pass& pass) {
    const int16_t result = paste_sector();
    if (result == -1) report_disc_error(Transfer::write);
    if (result == 1) end_pass(pass);
}

// The last cluster of a file: > has nowhere to go, and says so.
void say_end_of_file() {
    set_console_row_column(message_row, 0);
    press_a_key("End of file", KeyRequest::same_line);
    clear_message_rows();
}

void follow_chain(Pass& pass, bool forwards) {
    if (!on_dos_disc() || !has_cluster_map() || !is_data_cluster(disc.position.cluster)) return;
    const uint32_t next = step_in_file(disc.position.cluster, forwards);
    if (next == 0 && forwards && live_owner(disc.position.cluster) != nullptr) say_end_of_file();
    if (next == 0) return;
    go_to_cluster(next);
    end_pass(pass);
}

void dos_command(Pass& pass) {
    if (prompt_committing_line("Command: ") == 0) return;
    run_dos_command();
    end_pass(pass);
}

void update_directory(Pass& pass) {
    if (!on_dos_disc()) return;
    // A failed collection leaves no tables behind the status line: back to
    // the drive prompt.
    if (update_directory_copy() == -1) {
        finish_edit(pass);
        return;
    }
    end_pass(pass);
}

void switch_fat_copy_command(Pass& pass) {
    const int16_t switched = switch_fat_copy();
    if (switched == -1) {
        finish_edit(pass);
        return;
    }
    if (switched == 1) end_pass(pass);
}

// The map page; Esc comes back to the sector as it was shown.
void disc_map(Pass& pass) {
    if (!on_dos_disc()) return;
    const int16_t moved = show_disc_map();
    clear_screen();
    if (moved == 1)
        end_pass(pass);
    else
        redraw(pass);
}

// A listing page: after it the screen is drawn again.
void listing_page(Pass& pass, int16_t (*page)()) {
    if (page() == 0) return;
    clear_screen();
    end_pass(pass);
}

void show_help_pages(Pass& pass) {
    show_help();
    clear_screen();
    redraw(pass);
}

// Ends the pass when a command reports that it moved the position (1).
void end_pass_if(Pass& pass, int16_t moved) {
    if (moved == 1) end_pass(pass);
}

using CommandHandler = void (*)(Pass&);

// What one EditorCommand does.
struct CommandHandlerRow {
    EditorCommand command;
    CommandHandler run;
};

// What each EditorCommand does, in KeyTable order; the check below fails the
// build when a command has no row or a row is out of place.
constexpr CommandHandlerRow command_handlers[] = {
    {cmd_cursor_left, cursor_left},
    {cmd_cursor_right, cursor_right},
    {cmd_cursor_up, [](Pass& pass) { cursor_rows(pass, -1); }},
    {cmd_cursor_down, [](Pass& pass) { cursor_rows(pass, 1); }},
    {cmd_previous_sector,
     [](Pass& pass) {
         step_to_previous_sector();
         end_pass(pass);
     }},
    {cmd_next_sector,
     [](Pass& pass) {
         step_to_next_sector();
         end_pass(pass);
     }},
    {cmd_previous_track,
     [](Pass& pass) {
         step_to_previous_track();
         end_pass(pass);
     }},
    {cmd_next_track,
     [](Pass& pass) {
         step_to_next_track();
         end_pass(pass);
     }},
    {cmd_new_sector, [](Pass& pass) { end_pass_if(pass, ask_new_sector()); }},
    {cmd_new_track, [](Pass& pass) { end_pass_if(pass, ask_new_track()); }},
    {cmd_new_logical_sector, [](Pass& pass) { end_pass_if(pass, ask_new_logical_sector()); }},
    {cmd_search_string, [](Pass& pass) { end_pass_if(pass, search_for_string()); }},
    {cmd_search_bytes,
     [](Pass& pass) {
         enter_byte_sequence();
         end_pass(pass);
     }},
    {cmd_search_next,
     [](Pass& pass) {
         if (pattern_length == 0) return;
         search_disc(pattern_length);
         end_pass(pass);
     }},
    {cmd_write_sector, write_sector},
    {cmd_paste_sector, paste},
    {cmd_cycle_sections, cycle_sections},
    {cmd_cycle_sides, cycle_sides},
    {cmd_switch_pane, [](Pass& pass) { pass.pane ^= 1; }},
    {cmd_finish_edit, finish_edit},
    {cmd_new_cluster,
     [](Pass& pass) {
         if (on_dos_disc()) end_pass_if(pass, ask_new_cluster());
     }},
    {cmd_next_cluster, [](Pass& pass) { follow_chain(pass, true); }},
    {cmd_previous_cluster, [](Pass& pass) { follow_chain(pass, false); }},
    {cmd_named_file,
     [](Pass& pass) {
         if (!on_dos_disc()) return;
         go_to_named_file();
         end_pass(pass);
     }},
    {cmd_root_directory,
     [](Pass& pass) {
         if (!on_dos_disc()) return;
         go_to_root_directory();
         end_pass(pass);
     }},
    {cmd_build_file,
     [](Pass& pass) {
         build_file();
         end_pass(pass);
     }},
    {cmd_dos_command, dos_command},
    {cmd_update_directory, update_directory},
    {cmd_seek_test,
     [](Pass& pass) {
         run_seek_test();
         end_pass(pass);
     }},
    // Later commands
    {cmd_switch_fat_copy, switch_fat_copy_command},
    {cmd_compare_drive, [](Pass& pass) { end_pass_if(pass, ask_compare_drive()); }},
    {cmd_next_difference, [](Pass& pass) { end_pass_if(pass, go_to_next_difference()); }},
    {cmd_undo_write, [](Pass& pass) { end_pass_if(pass, undo_last_write()); }},
    {cmd_redo_write, [](Pass& pass) { end_pass_if(pass, redo_undone_write()); }},
    {cmd_disc_map, disc_map},
    {cmd_fat_differences, [](Pass& pass) { listing_page(pass, show_fat_differences); }},
    {cmd_damaged_files, [](Pass& pass) { listing_page(pass, show_damaged_files); }},
};

constexpr bool handlers_in_command_order() {
    int index = 0;
    for (const CommandHandlerRow& row : command_handlers)
        if (row.command != index++) return false;
    return index == command_count;
}
static_assert(handlers_in_command_order(), "one handler per EditorCommand, in KeyTable order");

void hex_pane_click(Pass& pass) {
    const uint16_t column = static_cast<uint16_t>(console_column() - first_hex_column);
    pass.pane = hex_pane;
    pass.offset = static_cast<uint16_t>(16 * (console_row() - first_dump_row) + column / 3);
    pass.nibble = column % 3 == 0 ? 0 : 1;
}

void ascii_pane_click(Pass& pass) {
    pass.pane = ascii_pane;
    pass.nibble = 0;
    pass.offset = static_cast<uint16_t>(16 * (console_row() - first_dump_row) + console_column() -
                                        first_ascii_column);
}

void run_command_code(Pass& pass, uint16_t low_byte) {
    if (low_byte == 0)
        show_help_pages(pass);
    else if (low_byte == (click_hex_pane & 0xFF))
        hex_pane_click(pass);
    else if (low_byte == (click_ascii_pane & 0xFF))
        ascii_pane_click(pass);
    else if (low_byte >= 1 && low_byte <= command_count)
        command_handlers[low_byte - 1].run(pass);
}

bool is_hex_digit_key(uint16_t code) {
    return code < 0x80 && std::isxdigit(static_cast<unsigned char>(code));
}

void enter_data_key(Pass& pass, uint16_t code) {
    if (pass.pane == ascii_pane) {
        store_ascii_byte(code, pass.offset);
        advance_offset(pass.offset);
    } else if (is_hex_digit_key(code)) {
        const uint16_t digit =
            static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(code)));
        store_hex_digit(digit, pass.offset, pass.nibble);
    }
}

}  // namespace

int16_t edit_sector() {
    Pass pass;
    pass.sections = section_count();
    remember_sector_as_read();
    load_compared_sector();
    redraw(pass);
    show_fat_difference_notice();
    set_idle_work(compare_fat_copies_while_idle);
    while (pass.running) {
        show_late_notice();
        show_modified_mark();
        // While the sector differs from the compared drive's, row 20 says how.
        if (!show_difference_line()) show_cursor_decoding(pass.offset, pass.nibble, pass.pane);
        place_edit_cursor(pass.offset, pass.nibble, pass.pane);
        const uint16_t code = read_command(CursorShape::block);
        if (code == idle_work_done) continue;
        if ((code >> 8) != 0)
            run_command_code(pass, code & 0xFF);
        else
            enter_data_key(pass, code);
    }
    return pass.result;
}

void reset_command_loop() {
    fat_notice_on_screen = false;
}
