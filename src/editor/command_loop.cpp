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
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "fat/file_navigation.h"
#include "help/help.h"
#include "navigate/position_commands.h"
#include "navigate/write_paste.h"
#include "platform/screen.h"
#include "search/search.h"
#include "state/disc_state.h"
#include "state/position_steps.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"
#include "view/modified_mark.h"
#include "view/sector_view.h"

namespace {

constexpr uint16_t hex_pane = 0;
constexpr uint16_t ascii_pane = 1;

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
    static bool on_screen = false;
    const char* notice = take_fat_difference_notice();
    if (notice == nullptr && !on_screen) return;
    set_console_row_column(21, 0);
    if (notice != nullptr) screen_print("%s", notice);
    clear_to_end_of_line();
    on_screen = notice != nullptr;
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

void write_sector() {
    if (confirm_write() != 1) return;
    if (write_current_sector() == -1)
        report_disc_error(Transfer::write);
    else
        remember_sector_as_read();
}

void paste() {
    if (paste_sector() == -1) report_disc_error(Transfer::write);
}

void follow_chain(Pass& pass, bool forwards) {
    if (!on_dos_disc() || disc.fat.cluster_map == nullptr ||
        !is_data_cluster(disc.position.cluster))
        return;
    const uint32_t next = step_in_file(disc.position.cluster, forwards);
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

// What each EditorCommand does, in KeyTable order.
constexpr CommandHandler editor_commands[command_count] = {
    cursor_left,
    cursor_right,
    [](Pass& pass) { cursor_rows(pass, -1); },
    [](Pass& pass) { cursor_rows(pass, 1); },
    [](Pass& pass) {
        step_to_previous_sector();
        end_pass(pass);
    },
    [](Pass& pass) {
        step_to_next_sector();
        end_pass(pass);
    },
    [](Pass& pass) {
        step_to_previous_track();
        end_pass(pass);
    },
    [](Pass& pass) {
        step_to_next_track();
        end_pass(pass);
    },
    [](Pass& pass) { end_pass_if(pass, ask_new_sector()); },
    [](Pass& pass) { end_pass_if(pass, ask_new_track()); },
    [](Pass& pass) { end_pass_if(pass, ask_new_logical_sector()); },
    [](Pass& pass) { end_pass_if(pass, search_for_string()); },
    [](Pass& pass) {
        enter_byte_sequence();
        end_pass(pass);
    },
    [](Pass& pass) {
        if (pattern_length == 0) return;
        search_disc(pattern_length);
        end_pass(pass);
    },
    [](Pass&) { write_sector(); },
    [](Pass&) { paste(); },
    cycle_sections,
    cycle_sides,
    [](Pass& pass) { pass.pane ^= 1; },
    finish_edit,
    [](Pass& pass) {
        if (on_dos_disc()) end_pass_if(pass, ask_new_cluster());
    },
    [](Pass& pass) { follow_chain(pass, true); },
    [](Pass& pass) { follow_chain(pass, false); },
    [](Pass& pass) {
        if (!on_dos_disc()) return;
        go_to_named_file();
        end_pass(pass);
    },
    [](Pass& pass) {
        if (!on_dos_disc()) return;
        go_to_root_directory();
        end_pass(pass);
    },
    [](Pass& pass) {
        build_file();
        end_pass(pass);
    },
    dos_command,
    update_directory,
    [](Pass& pass) {
        run_seek_test();
        end_pass(pass);
    },
    // Later commands
    switch_fat_copy_command,
    [](Pass& pass) { listing_page(pass, show_fat_differences); },
    [](Pass& pass) { listing_page(pass, show_damaged_files); },
};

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
        editor_commands[low_byte - 1](pass);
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
    redraw(pass);
    show_fat_difference_notice();
    while (pass.running) {
        show_modified_mark();
        show_cursor_decoding(pass.offset, pass.nibble, pass.pane);
        place_edit_cursor(pass.offset, pass.nibble, pass.pane);
        const uint16_t code = read_command(CursorShape::block);
        if ((code >> 8) != 0)
            run_command_code(pass, code & 0xFF);
        else
            enter_data_key(pass, code);
    }
    return pass.result;
}
