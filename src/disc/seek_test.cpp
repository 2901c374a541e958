#include "disc/seek_test.h"

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"

// Shows the track on the progress line and reads the sector at track `track`
// with the current side and sector; a failed read is reported.
static void seek_one_track(uint32_t track);

namespace {

constexpr uint16_t progress_row = 2;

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
    const uint32_t pairs = disc.geometry.max_track / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        if (take_key_press()) break;
        seek_one_track(i);
        seek_one_track(disc.geometry.max_track - i - 1);
    }
    reset_discs();
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    press_a_key("Seek test complete", KeyRequest::same_line);
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    restore_position();
}

void seek_one_track(uint32_t track) {
    screen_print("Seeking to track %04X (%5u)\r", static_cast<unsigned>(track),
                 static_cast<unsigned>(track));
    disc.position.track = track;
    if (read_current_sector() == -1) report_disc_error(Transfer::read);
}
