// The checks before a write against what happens to an image file while it
// is open, and the lock shared by the mappings of one process.
#include "media/image_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_files.h"
#include "media/drive.h"
#include "media/drive_mapping.h"

namespace {

constexpr uint64_t image_bytes = 4096;

// One change made to the file behind an open descriptor, and the status the check must then give.
// The change is a plain function pointer, so its lambda cannot capture and gets the path as an
// argument.
struct GuardCase {
    const char* name;
    void (*change)(const std::string& path);
    // Offset just past the last byte to be written. With the file cut to 1024 bytes, an end of
    // 1024 still fits and 1536 does not.
    uint64_t write_end;
    uint8_t status;
};

TEST(ImageGuard, WritesGoOnlyToTheOpenedFileInsideItsSize) {
    const GuardCase cases[] = {
        {"unchanged", [](const std::string&) {}, image_bytes, pc::status_ok},
        {"deleted", [](const std::string& path) { ::unlink(path.c_str()); }, 512,
         pc::status_write_protected},
        {"replaced",
         [](const std::string& path) {
             // The new file has the same size as the old one, so a comparison of sizes alone would
             // not notice the swap.
             test::write_bytes(path + ".new", std::vector<uint8_t>(image_bytes, 1));
             std::rename((path + ".new").c_str(), path.c_str());
         },
         512, pc::status_write_protected},
        {"cut short", [](const std::string& path) { (void)::truncate(path.c_str(), 1024); }, 1536,
         pc::status_sector_not_found},
        {"cut short, write before the cut",
         [](const std::string& path) { (void)::truncate(path.c_str(), 1024); }, 1024,
         pc::status_ok},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, since the changes delete, replace or shorten the
        // image.
        test::TempDir dir;
        const std::string path = dir.file("disc.img");
        test::write_bytes(path, std::vector<uint8_t>(image_bytes, 0));
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        // The identity is taken from the opened file before the change. Taken afterwards, it could
        // describe the replacement, or a file already cut short, and there would be no difference
        // to find.
        const pc::ImageIdentity image = pc::identity_of(path, st);
        c.change(path);
        // After a delete or rename the descriptor still refers to the old file, so a write through
        // it would succeed unseen; the status has to come from this check.
        EXPECT_EQ(pc::check_before_write(fd, image, c.write_end), c.status);
        ::close(fd);
    }
}

TEST(ImageGuard, MappingsOfOneProcessShareTheLockOthersAreKeptOut) {
    test::TempDir dir;
    const std::string path = dir.file("disc.img");
    test::write_bytes(path, std::vector<uint8_t>(image_bytes, 0));
    std::string error;
    auto reader = pc::open_drive(pc::parse_drive_mapping("ro:" + path), error);
    ASSERT_NE(reader, nullptr) << error;
    auto writer = pc::open_drive(pc::parse_drive_mapping(path), error);
    ASSERT_NE(writer, nullptr) << error;
    // Another open file (as another program has) cannot take the lock.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Even a shared lock is refused here, which shows that the writer's mapping holds an exclusive
    // one although a read-only mapping is open beside it.
    EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
    writer.reset();
    reader.reset();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock goes with the last mapping";
    // The descriptor above now holds the exclusive lock, so even a read-only mapping has to be
    // refused.
    auto refused = pc::open_drive(pc::parse_drive_mapping("ro:" + path), error);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(error.find(path + " is locked by another program"), std::string::npos) << error;
    ::close(other);
}

// A refused upgrade to a writer's lock keeps the readers' shared lock: the
// kernel drops a shared flock before it tries for an exclusive one.
TEST(ImageGuard, ARefusedWriterLeavesTheReadersLock) {
    test::TempDir dir;
    const std::string path = dir.file("disc.img");
    test::write_bytes(path, std::vector<uint8_t>(image_bytes, 0));
    std::string error;
    auto reader = pc::open_drive(pc::parse_drive_mapping("ro:" + path), error);
    ASSERT_NE(reader, nullptr) << error;
    const int other_reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // This succeeds only because the read-only mapping holds a shared lock. The second shared lock
    // is what makes the writer below fail.
    ASSERT_EQ(::flock(other_reader, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(path), error), nullptr);
    ::close(other_reader);
    // The other reader is closed by now, so only the lock of the mapping still open can refuse
    // this exclusive request.
    const int other_writer = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(other_writer, LOCK_EX | LOCK_NB), 0) << "the reader's lock was lost";
    ::close(other_writer);
}

}  // namespace
