// The runs of sectors the search and the compare scan read ahead of the
// position: one DOS call a run, at most 64 KB and 128 sectors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/disc_state.h"

constexpr uint32_t run_bytes = 64 * 1024;
static_assert(run_bytes >= sector_buffer_size, "a lone sector fits a run");
constexpr uint32_t run_sectors = 128;

// A run read from one drive. DOS reads many sectors only at the disc's own
// sector size, and a lone sector is at most sector_buffer_size bytes, so
// run_bytes hold any run.
struct SectorRun {
    uint32_t first = 0;
    uint32_t count = 0;  // 0 while it holds nothing
    uint8_t bytes[run_bytes];

    bool holds(uint32_t n) const { return n >= first && n - first < count; }
    const uint8_t* sector(uint32_t n, uint16_t size) const {
        return bytes + size_t{n - first} * size;
    }
};

// The sectors of the run from `first`, ending before `end` (first < end).
uint32_t run_length(uint32_t first, uint32_t end);
// Reads `count` sectors of `drive` from `first` into the run in one DOS call:
// false, with the run emptied, when they cannot be read whole.
bool read_run(SectorRun& run, uint16_t drive, uint32_t first, uint32_t count);
