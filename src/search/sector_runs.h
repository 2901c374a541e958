// The runs of sectors the search and the compare scan read ahead of the
// position: one DOS call a run, at most 64 KB and 128 sectors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/disc_state.h"

constexpr uint32_t run_bytes = 64 * 1024;
constexpr uint32_t run_sectors = 128;

// A run read from one drive. The bytes hold 128 of the largest sectors, as a
// DOS read asks, should the boot sector on the disc name another size than
// the one the disc was recognised with.
struct SectorRun {
    uint32_t first = 0;
    uint32_t count = 0;  // 0 while it holds nothing
    uint8_t bytes[run_sectors * size_t{sector_buffer_size}];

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
