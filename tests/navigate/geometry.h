// Disc geometries set straight into DiscState for the navigation tests.
#pragma once
#include <cstdint>

#include "state/disc_state.h"

namespace test {

struct Geometry {
    uint16_t bytes_per_sector, first_sector, sectors_per_track, max_side, max_track;
    uint16_t logical_sectors, dos_format, cluster_limit;
};

// 512-byte sectors 1-9, 2 sides, 40 tracks: an MS-DOS 360 KB disc.
constexpr Geometry disc_360k{512, 1, 9, 1, 39, 720, 1, 356};
// 512-byte sectors 1-9, 1 side, 40 tracks.
constexpr Geometry disc_180k{512, 1, 9, 0, 39, 360, 1, 353};
// Hand-described: 256-byte sectors 0-15, 1 side, 40 tracks (640 sectors); the
// logical_sectors and cluster_limit left behind by an earlier MS-DOS disc.
constexpr Geometry disc_described{256, 0, 15, 0, 39, 10, 0, 5};

inline void set_geometry(const Geometry& g) {
    disc.geometry.bytes_per_sector = g.bytes_per_sector;
    disc.geometry.first_sector = g.first_sector;
    disc.geometry.sectors_per_track = g.sectors_per_track;
    disc.geometry.max_side = g.max_side;
    disc.geometry.max_track = g.max_track;
    disc.geometry.logical_sectors = g.logical_sectors;
    disc.status.dos_format = g.dos_format;
    disc.status.raw_format = g.dos_format == 0 ? 1 : 0;
    disc.fat.cluster_limit = g.cluster_limit;
    disc.position.drive = 0;
    disc.position.side = 0;
    disc.position.track = 0;
    disc.position.sector = g.first_sector;
}

}  // namespace test
