// go_to_logical_sector against logical_sector_of_position on whole discs.
#include "state/logical_sector.h"

#include <gtest/gtest.h>

#include "disc/sector_access.h"
#include "fat/fat_table.h"
#include "navigate/geometry.h"
#include "state/disc_state.h"

namespace {

TEST(LogicalSector, InverseOfPositionOnEveryGeometry) {
    // By its counts this disc has 4 sides, 611 tracks and 17 sectors a track, so 4 x 611 x 17 =
    // 41548 sectors, far more than a floppy but still within 16 bits.
    const test::Geometry hard_disc{512, 1, 17, 3, 610, 41548, 1, 10360};
    const test::Geometry geometries[] = {test::disc_360k, test::disc_180k, test::disc_described,
                                         hard_disc};
    for (const auto& g : geometries) {
        test::set_geometry(g);
        // The side and track limits are the highest numbers, counted from 0, hence the + 1 on
        // each.
        const uint32_t count = uint32_t{g.max_side + 1u} * (g.max_track + 1u) * sectors_on_track();
        for (uint32_t l = 0; l < count; ++l) {
            go_to_logical_sector(static_cast<uint16_t>(l));
            ASSERT_EQ(logical_sector_of_position(), l) << "logical sector " << l;
            // The round trip alone could pass with a sector number that spills into the next
            // track, so each part is held to its own range too.
            ASSERT_LE(disc.position.side, g.max_side);
            ASSERT_LE(disc.position.track, g.max_track);
            ASSERT_GE(disc.position.sector, g.first_sector);
            ASSERT_LE(disc.position.sector, g.sectors_per_track);
        }
    }
    // The geometry and position live in the shared `disc`, so they are cleared for the next test.
    reset_disc_state();
}

TEST(LogicalSector, KnownPositions) {
    test::set_geometry(test::disc_360k);
    go_to_logical_sector(48);  // (2 x 2 + 1) x 9 + 3
    EXPECT_EQ(disc.position.side, 1);
    EXPECT_EQ(disc.position.track, 2);
    EXPECT_EQ(disc.position.sector, 4);
    // 719 = (39 x 2 + 1) x 9 + 8, the last of 720 sectors; remainder 8 is sector 9 because
    // numbering starts at 1.
    go_to_logical_sector(0x2CF);
    EXPECT_EQ(disc.position.side, 1);
    EXPECT_EQ(disc.position.track, 0x27);
    EXPECT_EQ(disc.position.sector, 9);
    reset_disc_state();
}

// A geometry without sectors (nothing recognised yet) leaves the position alone.
TEST(LogicalSector, EmptyGeometryChangesNothing) {
    reset_disc_state();
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = 0;
    // A track other than 0 shows up a call that wrongly goes to the disc's start.
    disc.position.track = 3;
    disc.position.sector = 1;
    go_to_logical_sector(100);
    EXPECT_EQ(disc.position.track, 3);
    EXPECT_EQ(disc.position.sector, 1);
    reset_disc_state();
}

}  // namespace
