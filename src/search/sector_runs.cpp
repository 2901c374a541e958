/*
 * Sizes a run within three limits, then fills it in one read.
 */
#include "search/sector_runs.h"

#include <algorithm>

#include "disc/sector_access.h"

uint32_t run_length(uint32_t first, uint32_t end) {
    // At 4,096 bytes a sector, 65,536 / 4,096 caps the run at 16.
    return std::min({end - first, run_sectors, run_bytes / disc.geometry.bytes_per_sector});
}

bool read_run(SectorRun& run, uint16_t drive, uint32_t first, uint32_t count) {
    run.first = first;
    run.count = count;
    if (read_drive_sectors(drive, first, static_cast<uint16_t>(count), run.bytes) == 0) return true;
    run.count = 0;
    return false;
}
