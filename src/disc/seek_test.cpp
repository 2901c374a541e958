#include "disc/seek_test.h"

#include "app/disc_state.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "editor/key_input.h"
#include "editor/screen_helpers.h"
#include "navigate/position_commands.h"
#include "platform/screen.h"

namespace {

constexpr uint16_t progress_row = 2;
constexpr uint16_t message_row = 22;

void reset_discs() {
    dos_disc_reset();
    reset_disc_system();
}

}  // namespace

void run_seek_test() {
    save_position();
    clear_screen();
    set_console_row_column(0, 0);
    screen_print("Seek test in progress. Press a key to abort");
    set_console_row_column(progress_row, 0);
    reset_discs();
    // Pairs (i, max_track - 1 - i); a started pair is always finished.
    const uint32_t pairs = disc.max_track / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        if (key_pressed()) break;
        seek_one_track(i);
        seek_one_track(disc.max_track - i - 1);
    }
    reset_discs();
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    screen_print("Seek test complete - %s", "please press a key");
    wait_for_key(1);
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    restore_position();
}

void seek_one_track(uint32_t track) {
    screen_print("Seeking to track %04X (%5u)\r", static_cast<unsigned>(track),
                 static_cast<unsigned>(track));
    disc.track = track;
    if (read_current_sector() == -1) report_disc_error(0);
}
