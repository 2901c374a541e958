// One-sector transfers through DOS and the BIOS, their status words, the
// register packing, the logical sector number and the parameter table hook.
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "platform/platform_fixture.h"
#include "state/logical_sector.h"

namespace {

// Drives single-sector reads and writes through both routes: dos_format 1 goes by logical sector
// number, 0 by side, track and sector through the BIOS. Tests set the shared `disc` geometry and
// position, call the transfer, then compare sector_buffer, the drive's bytes and the recorded
// status words. The BIOS route needs the parameter table hooked and set_disc_parameters() called
// after each geometry change. Comparing the whole image after a write shows that no other sector
// was touched.
constexpr int dos_image_sectors = 72;  // 4 tracks, 2 sides, 9 sectors of 512 bytes

// Every byte of a sector tells its sector and place: sector number in byte
// 0-1, then a pattern that differs from sector to sector.
std::vector<uint8_t> numbered_image(int sectors, int bytes_per_sector) {
    std::vector<uint8_t> image(static_cast<size_t>(sectors) * bytes_per_sector);
    // Each byte is sector * 7 + offset, modulo 256, so byte 0 of sector 48 is 336 - 256 = 80. At
    // the same offset, sectors less than 256 apart always differ.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i / bytes_per_sector * 7 + i % bytes_per_sector);
    return image;
}

class SectorAccessTest : public PlatformTest {
  protected:
    // `last` is the number of the last sector, not a count: first 0 and last 15 describe 16
    // sectors per track.
    void use_geometry(uint16_t bytes, uint16_t first, uint16_t last, uint16_t max_side) {
        disc.geometry.bytes_per_sector = bytes;
        disc.geometry.first_sector = first;
        disc.geometry.sectors_per_track = last;
        disc.geometry.max_side = max_side;
    }
    void go_to(uint16_t side, uint16_t track, uint16_t sector) {
        disc.position.side = side;
        disc.position.track = track;
        disc.position.sector = sector;
    }
    test::MemoryDrive& dos_disc(bool read_only = false) {
        test::MemoryDrive& d =
            s.map_memory_drive(0, numbered_image(dos_image_sectors, 512), read_only);
        use_geometry(512, 1, 9, 1);
        disc.status.dos_format = 1;
        return d;
    }
    static bool buffer_holds(const std::vector<uint8_t>& image, size_t offset, size_t length) {
        return std::memcmp(sector_buffer, image.data() + offset, length) == 0;
    }
};

TEST_F(SectorAccessTest, LogicalSectorOfPosition) {
    struct Case {
        uint16_t first, last, max_side, side, track, sector, logical;
    };
    // The first case works out as (2 tracks x 2 sides + side 1) x 9 + (4 - 1) = 48. The next two
    // number sectors from 0, so nothing is subtracted: 3 x 9 + 8 = 35.
    const Case cases[] = {
        {1, 9, 1, 1, 2, 4, 48},
        {0, 8, 0, 0, 0, 0, 0},
        {0, 8, 0, 0, 3, 8, 35},
        {1, 18, 1, 0, 2000, 1, 6464},  // (2 x 2000) x 18 = 72000 wraps at 65536
    };
    for (const Case& k : cases) {
        use_geometry(512, k.first, k.last, k.max_side);
        go_to(k.side, k.track, k.sector);
        EXPECT_EQ(logical_sector_of_position(), k.logical) << k.track << "/" << k.sector;
    }
}

TEST_F(SectorAccessTest, TrackAndSectorPacking) {
    struct Case {
        uint16_t track, sector;
        uint8_t ch, cl;
    };
    // Track bits 8 and 9 go to the top two bits of cl: track 0x3FF with sector 0x12 gives 0xC0 |
    // 0x12 = 0xD2. Sector 0xC1 keeps its own high bits and is not cut to six.
    const Case cases[] = {{256, 1, 0x00, 0x41},
                          {0x3FF, 0x12, 0xFF, 0xD2},
                          {5, 0xC1, 0x05, 0xC1},
                          {79, 18, 0x4F, 0x12}};
    for (const Case& k : cases) {
        TrackSectorRegisters r = pack_track_sector(k.track, k.sector);
        EXPECT_EQ(r.ch, k.ch) << k.track;
        EXPECT_EQ(r.cl, k.cl) << k.track;
    }
}

TEST_F(SectorAccessTest, DosRouteReadsAndWritesByLogicalSector) {
    test::MemoryDrive& d = dos_disc();
    std::vector<uint8_t> original = d.bytes();
    go_to(1, 2, 4);
    // Starts from a value that success never leaves, so the 0 below proves that the read stored a
    // status.
    disc.status.last_disc_error = 0xFFFF;
    EXPECT_EQ(read_current_sector(), 0);
    EXPECT_TRUE(buffer_holds(original, 48 * 512, 512));
    EXPECT_EQ(disc.status.last_disc_error, 0x0000);

    std::memset(sector_buffer, 0xA5, 512);
    // (3 x 2 + 0) x 9 + 8 = 62.
    go_to(0, 3, 9);  // logical 62
    EXPECT_EQ(write_current_sector(), 0);
    std::vector<uint8_t> expected = original;
    std::memset(expected.data() + 62 * 512, 0xA5, 512);
    EXPECT_EQ(d.bytes(), expected);
    EXPECT_EQ(disc.status.last_disc_failure, 0);
}

TEST_F(SectorAccessTest, FailuresAreRecordedAndKeptAfterSuccesses) {
    struct Case {
        bool read_only, write;
        uint8_t injected;  // 0: none
        uint8_t status;    // expected high byte
    };
    const Case cases[] = {
        {false, false, 0x10, 0x10},  // data error on read
        {true, true, 0, 0x03},       // write-protected
        {false, true, 0x04, 0x04},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "injected " << int(k.injected) << " write " << k.write);
        // The failure word outlasts successful transfers, so it must be cleared by hand or one
        // case would leak into the next.
        disc.status.last_disc_failure = 0;
        test::MemoryDrive& d = dos_disc(k.read_only);
        std::vector<uint8_t> original = d.bytes();
        if (k.injected && k.write) d.fail_writes(5 * 512, 512, k.injected);
        if (k.injected && !k.write) d.fail_reads(5 * 512, 512, k.injected);
        go_to(0, 0, 6);  // logical 5
        std::memset(sector_buffer, 0x5A, 512);
        EXPECT_EQ(k.write ? write_current_sector() : read_current_sector(), -1);
        EXPECT_EQ(disc.status.last_disc_error >> 8, k.status);
        EXPECT_EQ(disc.status.last_disc_failure, disc.status.last_disc_error);
        uint16_t failure = disc.status.last_disc_failure;
        // A refused or failed write must leave the drive's bytes as they were.
        EXPECT_EQ(d.bytes(), original);

        // A good read elsewhere resets last_disc_error but must keep last_disc_failure, so an
        // earlier failure can still be reported.
        go_to(0, 0, 1);
        EXPECT_EQ(read_current_sector(), 0);
        EXPECT_EQ(disc.status.last_disc_error, 0);
        EXPECT_EQ(disc.status.last_disc_failure, failure);
    }
}

TEST_F(SectorAccessTest, BiosRouteUsesTheDescribedGeometry) {
    struct Case {
        uint16_t bytes, first, last, max_side, side, track, sector;
        size_t offset;  // of the sector in the image
    };
    // The offsets count sectors from the first one on the track: with sectors 0xC1 to 0xC5, sector
    // 0xC3 is index 2, and (2 x 2 + 0) x 5 + 2 = 22 sectors precede it.
    const Case cases[] = {
        {256, 0, 15, 0, 0, 3, 5, (3 * 16 + 5) * 256},
        {512, 1, 9, 1, 1, 1, 9, ((1 * 2 + 1) * 9 + 8) * 512},
        {1024, 0xC1, 0xC5, 1, 0, 2, 0xC3, ((2 * 2 + 0) * 5 + 2) * 1024},
    };
    hook_disc_parameter_table(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bytes);
        std::vector<uint8_t> image = numbered_image(60, k.bytes);
        test::MemoryDrive& d = s.map_memory_drive(1, image);
        disc.position.drive = 1;
        disc.status.dos_format = 0;
        use_geometry(k.bytes, k.first, k.last, k.max_side);
        set_disc_parameters();
        go_to(k.side, k.track, k.sector);
        std::memset(sector_buffer, 0, sizeof sector_buffer);
        EXPECT_EQ(read_current_sector(), 0);
        // Success on this route leaves 1 in the low byte, unlike the 0 of the DOS route; only the
        // high byte tells of an error.
        EXPECT_EQ(disc.status.last_disc_error, 0x0001);
        EXPECT_TRUE(buffer_holds(image, k.offset, k.bytes));
        EXPECT_EQ(bios_disk_request.drive, 1);
        EXPECT_EQ(bios_disk_request.track, k.track);

        std::memset(sector_buffer, 0xEE, k.bytes);
        EXPECT_EQ(write_current_sector(), 0);
        std::memset(image.data() + k.offset, 0xEE, k.bytes);
        EXPECT_EQ(d.bytes(), image);
    }
}

TEST_F(SectorAccessTest, BiosRouteRefusesWhatItCannotAddress) {
    hook_disc_parameter_table(true);
    test::MemoryDrive& d = s.map_memory_drive(0, numbered_image(64, 256));
    disc.status.dos_format = 0;
    use_geometry(256, 0, 15, 0);
    set_disc_parameters();

    // The image does hold data at that distance, 16 + 16 = 32 of 64 sectors, so the refusal must
    // come from the track's geometry and not from the end of the image.
    go_to(0, 1, 16);  // past the last sector of the track
    EXPECT_EQ(read_current_sector(), -1);
    EXPECT_EQ(disc.status.last_disc_error >> 8, 0x04);

    go_to(0, 256, 1);  // would land on track 0
    int reads = d.reads();
    EXPECT_EQ(read_current_sector(), -1);
    EXPECT_EQ(write_current_sector(), -1);
    // Neither call may reach the drive: the read count stands still and no write was ever made.
    EXPECT_EQ(d.reads(), reads);
    EXPECT_EQ(d.writes(), 0);
    EXPECT_EQ(disc.status.last_disc_error, 0x0100);
    EXPECT_EQ(disc.status.last_disc_failure, 0x0100);
}

TEST_F(SectorAccessTest, ParameterTableTakesTheGeometry) {
    struct Case {
        uint16_t bytes, first, last, max_side;
        uint8_t size_code;
    };
    // The size code is the power of two over 128 bytes: 1024 = 128 x 2^3 gives 3. Byte 12 takes
    // the number of sides, one more than the highest side.
    const Case cases[] = {
        {128, 1, 26, 0, 0}, {256, 0, 15, 0, 1}, {512, 1, 18, 1, 2}, {1024, 0xC1, 0xC5, 1, 3}};
    for (const Case& k : cases) {
        use_geometry(k.bytes, k.first, k.last, k.max_side);
        set_disc_parameters();
        const uint8_t* t = disc_parameter_table.bytes;
        EXPECT_EQ(t[3], k.size_code) << k.bytes;
        EXPECT_EQ(t[4], k.last) << k.bytes;
        EXPECT_EQ(t[11], k.first) << k.bytes;
        EXPECT_EQ(t[12], k.max_side + 1) << k.bytes;
    }
}

TEST_F(SectorAccessTest, ParameterVectorIsGivenBackExactly) {
    void* before = get_vector(0x1E);
    ASSERT_NE(before, nullptr);
    hook_disc_parameter_table(false);  // never installed: nothing changes
    EXPECT_EQ(get_vector(0x1E), before);

    hook_disc_parameter_table(true);
    EXPECT_EQ(get_vector(0x1E), static_cast<void*>(disc_parameter_table.bytes));
    // Hooking starts from a copy of the previous table's first 11 bytes; the first sector and side
    // count live in bytes 11 and 12, beyond them.
    EXPECT_EQ(std::memcmp(disc_parameter_table.bytes, before, 11), 0);
    hook_disc_parameter_table(true);  // twice must not save our own table
    hook_disc_parameter_table(false);
    EXPECT_EQ(get_vector(0x1E), before);
    // The original table must be unchanged too, not just pointed to again.
    EXPECT_EQ(std::memcmp(before, pc::bios_parameter_table(), pc::parameter_table_size), 0);
}

}  // namespace
