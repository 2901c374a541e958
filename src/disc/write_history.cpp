/*
 * Works in two calls that share found_step: find_write_step fills it and copies out what the user
 * is shown, then make_write_step carries it out. The caller's WriteStep supplies only its
 * direction to the second call.
 */
#include "disc/write_history.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "pc/journal_steps.h"
#include "state/disc_state.h"

namespace {

// The step found last; make_write_step acts on it alone.
pc::JournalStep found_step;

// Cuts the text to 79 characters and capitalises the first; an empty text stays empty.
void set_message(char (&message)[80], const std::string& text) {
    std::snprintf(message, sizeof message, "%s", text.c_str());
    message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
}

}  // namespace

int16_t find_write_step(bool undo, WriteStep& step, char (&message)[80]) {
    std::string error;
    if (!pc::next_journal_step(disc.position.drive, undo, found_step, error)) {
        set_message(message, error);
        return 0;
    }
    const pc::SectorRoute& route = found_step.record.route;
    step.undo = undo;
    step.logical = route.logical;
    step.logical_sector = route.logical_sector;
    step.side = route.side;
    step.track = route.track;
    step.sector = route.sector;
    std::snprintf(step.where, sizeof step.where, "%s", found_step.where.c_str());
    return 1;
}

int16_t make_write_step(const WriteStep& step, char (&message)[80]) {
    std::string error;
    // A step numbered 0 or of the other direction stops here before the journal is called, so
    // error is empty and "Nothing to do" is shown.
    if (found_step.number == 0 || found_step.undo != step.undo ||
        !pc::make_journal_step(disc.position.drive, found_step, error)) {
        set_message(message, error.empty() ? "Nothing to do" : error);
        return 0;
    }
    // Cleared only on success, so each step made needs a new search.
    found_step = {};
    return 1;
}

void reset_write_history() {
    found_step = pc::JournalStep{};
}
