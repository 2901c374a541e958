/*
 * Keeps one disc position aside in a single slot, so a second save replaces the first.
 */
#include "state/saved_position.h"

#include "state/disc_state.h"

SavedPosition saved_position;

void save_position() {
    saved_position.side = disc.position.side;
    saved_position.track = disc.position.track;
    saved_position.sector = disc.position.sector;
}

// The slot keeps its values, so restoring twice works.
void restore_position() {
    disc.position.side = saved_position.side;
    disc.position.track = saved_position.track;
    disc.position.sector = saved_position.sector;
}

void reset_saved_position() {
    saved_position = SavedPosition{};
}
