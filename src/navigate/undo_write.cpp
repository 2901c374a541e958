/*
 * Undo and redo share one sequence: find the step in the write history, ask for a Y, make the
 * write, then move the position to its sector. A step that cannot be found or written rings the
 * bell and shows the reason. The position is set last, so a refusal or a declined question returns
 * 0 before go_to_step runs.
 */
#include "navigate/undo_write.h"

#include <cstdio>

#include "disc/write_history.h"
#include "navigate/write_paste.h"
#include "platform/console.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "ui/message_rows.h"

namespace {

void report_refusal(const char* text) {
    clear_message_rows();
    sound_bell();
    press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
}

void go_to_step(const WriteStep& step) {
    if (step.logical) {
        go_to_logical_sector(step.logical_sector);
        return;
    }
    disc.position.side = step.side;
    disc.position.track = step.track;
    disc.position.sector = step.sector;
}

int16_t history_step(bool undo) {
    WriteStep step;
    char message[80];
    if (find_write_step(undo, step, message) == 0) {
        report_refusal(message);
        return 0;
    }
    // The fixed words with "undo" or "redo" take 30 characters, so 32 bytes beyond step.where
    // leave room for the longest name and the closing zero.
    char question[32 + sizeof step.where];
    std::snprintf(question, sizeof question,
                  "Press Y to %s the write of %s:", undo ? "undo" : "redo", step.where);
    if (confirm_with_y(question) != 1) return 0;
    if (make_write_step(step, message) == 0) {
        report_refusal(message);
        return 0;
    }
    go_to_step(step);
    return 1;
}

}  // namespace

int16_t undo_last_write() {
    return history_step(true);
}

int16_t redo_undone_write() {
    return history_step(false);
}
