// The four position steps: they change DiscState side, track and sector only
// (nothing is read). The side changes faster than the track, and the steps
// wrap around the whole disc. Used by the editor, the FAT model, the search
// and build-a-file.
#pragma once
#include <cstdint>

// True when the sectors the boot sector gives bound an MS-DOS disc, so that a
// partial last cylinder is reached and nothing past it. Without that count,
// or with a geometry whose one cylinder is larger than the volume (where the
// track number wraps, see recognition), the whole tracks of the geometry do.
bool bounded_by_volume();

// False for a position past the last sector of the volume (on an MS-DOS
// disc whose boot sector gives the count): a partial last cylinder ends there.
bool inside_volume(uint16_t side, uint32_t track, uint16_t sector);

// One sector or track forward or back, wrapping round the disc.
void step_to_next_sector();
void step_to_previous_sector();
void step_to_next_track();
void step_to_previous_track();
