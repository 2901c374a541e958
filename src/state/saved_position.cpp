#include "state/saved_position.h"

#include "state/disc_state.h"

SavedPosition saved_position;

void save_position() {
    saved_position.side = disc.side;
    saved_position.track = disc.track;
    saved_position.sector = disc.sector;
}

void restore_position() {
    disc.side = saved_position.side;
    disc.track = saved_position.track;
    disc.sector = saved_position.sector;
}
