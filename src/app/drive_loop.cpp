// The drive loop: the drive prompt, recognition, and editor passes until the
// user finishes with the disc.
#include <cctype>

#include "app/program.h"
#include "app/raw_format.h"
#include "disc/container_format.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "editor/command_loop.h"
#include "editor/key_input.h"
#include "platform/key_codes.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_wait.h"
#include "ui/screen_helpers.h"

namespace {

// Recognises the chosen disc; a refused disc whose boot sector was read may
// be described by hand instead. 1 when the disc can be edited.
bool disc_recognised() {
    if (recognise_disc() == 1) return true;
    screen_print("\nDisc error - unrecognised format/no disc");
    if (boot_sector_read == 0 || offer_raw_format_dialog() != 1) return false;
    if (recognise_disc() == 1) return true;
    screen_print("\nDisc error - unrecognised format/no disc");
    return false;
}

// Editor passes over the current disc until "finish edit".
void edit_disc() {
    clear_screen();
    for (;;) {
        disc.position.view_section = disc.position.entry_section;
        if (read_current_sector() == -1) report_disc_error(Transfer::read);
        if (edit_sector() == 1) return;
    }
}

}  // namespace

uint16_t ask_drive() {
    screen_print("\nDrive name or RETURN to end: ");
    for (;;) {
        set_text_cursor_visible(true);
        const uint16_t key = wait_for_key(Clicks::as_return_or_escape);
        const uint16_t letter = key < 0x80 ? static_cast<uint16_t>(std::toupper(key)) : key;
        if (letter == key_return) return 0;
        if (letter >= 'A' && letter <= 'P') {
            screen_print("%c", letter);
            disc.position.drive = static_cast<uint16_t>(letter - 'A');
            report_read_only_container(disc.position.drive);
            return 1;
        }
    }
}

void run_drive_loop() {
    disc.status.raw_format = 0;
    for (;;) {
        disc.position.entry_offset = 0;
        disc.position.entry_section = 0;
        if (ask_drive() == 0) return;
        apply_described_format(disc.position.drive);
        if (disc_recognised()) edit_disc();
    }
}
