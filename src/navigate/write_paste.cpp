/*
 * Puts questions before the writing of the edited sector and pastes it onto another one. A paste
 * first checks the sector on show for a foreign change, then borrows disc.position for the target,
 * because the question and the write both go by it, and puts the saved position back whether or
 * not anything was written.
 */
#include "navigate/write_paste.h"

#include <cstdio>

#include "disc/sector_access.h"
#include "navigate/position_commands.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"
#include "view/modified_mark.h"

namespace {

bool at_saved_position() {
    return disc.position.side == saved_position.side &&
           disc.position.track == saved_position.track &&
           disc.position.sector == saved_position.sector;
}

// Answers that together name a sector past the volume's end write nothing.
void refuse_target() {
    set_console_row_column(prompt_row, 0);
    clear_to_end_of_line();
    press_a_key("No such sector!", KeyRequest::same_line);
    emit_char('\r');
    clear_to_end_of_line();
}

}  // namespace

int16_t confirm_with_y(const char* question) {
    set_console_row_column(prompt_row, 0);
    clear_to_end_of_line();
    screen_print("%s", question);
    const uint16_t key = wait_for_answer();
    emit_char('\r');
    clear_to_end_of_line();
    return key == 'Y' ? 1 : 0;
}

// Names the sector disc.position stands on, so a paste must have set its target before this is
// called.
int16_t confirm_write() {
    char question[80];
    // The wide layout names the sector in the status line's forms.
    std::snprintf(question, sizeof question,
                  disc.geometry.wide != 0 ? "Press Y to write sector %02X track %05X side %u:"
                                          : "Press Y to write sector %02X track %04X side %X:",
                  disc.position.sector, static_cast<unsigned>(disc.position.track),
                  disc.position.side);
    return confirm_with_y(question);
}

WriteCheck check_foreign_change() {
    if (!sector_changed_on_disc()) return WriteCheck::write;
    clear_message_rows();
    screen_print("Sector changed on disc since it was read -");
    set_console_row_column(message_row, 0);
    screen_print("press Y to overwrite the other change, or reload with R:");
    const uint16_t key = wait_for_answer();
    clear_message_rows();
    if (key == 'Y') return WriteCheck::write;
    // Bit 20h is cleared so that r (72h) counts as R (52h). Any other key cancels, which keeps the
    // other program's change.
    return (key & 0xDF) == 'R' ? WriteCheck::reload : WriteCheck::cancel;
}

int16_t paste_sector() {
    const WriteCheck check = check_foreign_change();
    // Leaves before save_position and the target questions, so a reload or a cancel has no
    // position to put back.
    if (check != WriteCheck::write) return check == WriteCheck::reload ? 1 : 0;
    save_position();
    int16_t result = 0;
    // A declined question also ends with result 0, so a write that was made needs a flag of its
    // own.
    bool written = false;
    // The answers go straight into disc.position, even when together they name no sector of the
    // volume, so the refused path needs the restore below as well.
    if (ask_paste_target() == 0) {
        refuse_target();
    } else if (confirm_write() == 1) {
        result = write_current_sector();
        written = result == 0;
    }
    // Pasted onto itself, the sector on show now is what the disc holds.
    const bool onto_itself = at_saved_position();
    // Must follow the comparison above: once restored, the position would match the saved one for
    // every target.
    restore_position();
    if (written && onto_itself) remember_sector_as_read();
    return result;
}
