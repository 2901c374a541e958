// The four position steps: they change DiscState side, track and sector only
// (nothing is read). The side changes faster than the track, and the steps
// wrap around the whole disc. Used by the editor, the FAT model, the search
// and build-a-file.
#pragma once

// One sector or track forward or back, wrapping round the disc.
void step_to_next_sector();
void step_to_previous_sector();
void step_to_next_track();
void step_to_previous_track();
