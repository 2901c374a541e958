// Reads of an image file drive: the bytes of any offset (near and across the
// mapped windows' edges, moving back and forth; one transfer or a run), what
// the drive itself and other writers put in the file, and a file that shrinks
// while it is open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_files.h"
#include "media/drive.h"
#include "media/drive_mapping.h"

namespace {

constexpr size_t megabyte = 1024 * 1024;
constexpr size_t image_bytes = 3 * megabyte + 4096;

uint8_t pattern_byte(size_t at) {
    return static_cast<uint8_t>(at * 7 + (at >> 9) * 13);
}

std::vector<uint8_t> pattern_image() {
    std::vector<uint8_t> bytes(image_bytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pattern_byte(i);
    return bytes;
}

class MappedImageTest : public testing::Test {
  protected:
    void SetUp() override {
        test::write_bytes(path, pattern_image());
        std::string error;
        drive = pc::open_drive(pc::parse_drive_mapping(path), error);
        ASSERT_NE(drive, nullptr) << error;
    }

    // The drive's bytes at `offset` equal the pattern, read as one transfer
    // (through the mapped window) and as a run of sectors (with pread).
    void expect_read(uint64_t offset, size_t length) {
        for (const bool run : {false, true}) {
            std::vector<uint8_t> got(length);
            const uint8_t status = run ? drive->read_run(offset, got.data(), length)
                                       : drive->read(offset, got.data(), length);
            ASSERT_EQ(status, pc::status_ok) << offset << (run ? " as a run" : "");
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(got[i], pattern_byte(offset + i)) << "offset " << offset << " + " << i;
        }
    }

    test::TempDir dir;
    std::string path = dir.file("image.img");
    std::unique_ptr<pc::Drive> drive;
};

TEST_F(MappedImageTest, ReadsGiveTheFileBytesWhereverTheyLie) {
    const struct {
        uint64_t offset;
        size_t length;
    } reads[] = {
        {0, 512},
        {megabyte - 256, 512},  // across a window edge
        {megabyte, 1024},
        {2 * megabyte + 512, 512},
        {512, 128},                 // back to the first window
        {image_bytes - 512, 512},   // the last sector
        {3 * megabyte - 100, 200},  // across the last edge
    };
    for (const auto& r : reads) expect_read(r.offset, r.length);
    uint8_t sector[512];
    EXPECT_EQ(drive->read(image_bytes - 511, sector, 512), pc::status_sector_not_found);
    EXPECT_EQ(drive->read(image_bytes, sector, 1), pc::status_sector_not_found);
    EXPECT_EQ(drive->read_run(image_bytes - 511, sector, 512), pc::status_sector_not_found);
    // An empty read (a journal record of a 0-byte sector) needs no buffer.
    EXPECT_EQ(drive->read(4096, nullptr, 0), pc::status_ok);
}

TEST_F(MappedImageTest, ReadsSeeWritesOfTheDriveAndOfOtherWriters) {
    expect_read(4096, 512);
    std::vector<uint8_t> ours(512, 0xA5);
    ASSERT_EQ(drive->write(4096, ours.data(), ours.size()), pc::status_ok);
    std::vector<uint8_t> got(512);
    ASSERT_EQ(drive->read(4096, got.data(), got.size()), pc::status_ok);
    EXPECT_EQ(got, ours);
    EXPECT_EQ(test::read_bytes(path)[4096 + 17], 0xA5);  // in the file itself

    const int other = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    std::vector<uint8_t> theirs(512, 0x3C);
    ASSERT_EQ(::pwrite(other, theirs.data(), theirs.size(), 4096), 512);
    ::close(other);
    ASSERT_EQ(drive->read(4096, got.data(), got.size()), pc::status_ok);
    EXPECT_EQ(got, theirs);
}

TEST_F(MappedImageTest, AFileThatShrinksGivesSectorNotFoundBeyondItsNewEnd) {
    expect_read(2 * megabyte, 512);
    expect_read(megabyte + 8192, 512);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(megabyte + 4096)), 0);
    uint8_t sector[512];
    // Pages of the window that is mapped now, and of one mapped afterwards.
    EXPECT_EQ(drive->read(megabyte + 8192, sector, sizeof sector), pc::status_sector_not_found);
    EXPECT_EQ(drive->read(2 * megabyte, sector, sizeof sector), pc::status_sector_not_found);
    EXPECT_EQ(drive->read_run(megabyte + 4096 - 256, sector, sizeof sector),
              pc::status_sector_not_found);
    expect_read(megabyte + 512, 512);
    expect_read(0, 512);
}

// Cut in the middle of a page: the sectors after the new end in that page
// read as zeros from the mapping, yet they are gone too.
TEST_F(MappedImageTest, AFileCutInsideAPageGivesSectorNotFoundInThatPage) {
    expect_read(megabyte + 4096, 512);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(megabyte + 4096 + 1024)), 0);
    uint8_t sector[512];
    EXPECT_EQ(drive->read(megabyte + 4096 + 2048, sector, sizeof sector),
              pc::status_sector_not_found);
    EXPECT_EQ(drive->read(megabyte + 4096 + 512, sector, sizeof sector), pc::status_ok);
    expect_read(megabyte + 4096, 1024);
}

}  // namespace
