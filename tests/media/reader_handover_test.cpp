// What the reader process is handed and what it leaves behind: the sealed
// copy of a container that libdsk opens by name and cannot change, the one
// descriptor of the editor's that the reader keeps, and a read-only emulator
// disc whose server is gone, its lock with it, once the drive closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "media/reader_process.h"
#include "media/sealed_copy.h"
#include "pc/pc.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const pc::SealedCopy& copy) {
    return Bytes(copy.data(), copy.data() + copy.size());
}

// libdsk opens its file "r+b" and some of its drivers write it back on
// closing: through the copy's name it opens for writing, but no write,
// resize or shared writable mapping reaches the bytes the editor holds.
TEST(SealedCopy, NothingOpenedByItsNameChangesIt) {
    const Bytes bytes(10000, 0x5A);
    pc::SealedCopy copy;
    ASSERT_TRUE(copy.copy_bytes(bytes.data(), bytes.size()));
    const int fd = ::open(copy.path().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_LT(::pwrite(fd, "x", 1, 0), 0);
    EXPECT_LT(::pwrite(fd, "x", 1, 20000), 0);
    EXPECT_NE(::ftruncate(fd, 0), 0);
    EXPECT_EQ(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    ::close(fd);
    EXPECT_EQ(bytes_of(copy), bytes);
}

// A file is copied whole, up to the limit: one byte more is refused.
TEST(SealedCopy, FileIsCopiedWholeUpToTheLimit) {
    test::TempDir dir;
    const std::string path = dir.file("container");
    Bytes bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    test::write_bytes(path, bytes);
    for (size_t most : {bytes.size(), bytes.size() - 1}) {
        SCOPED_TRACE(most);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        pc::SealedCopy copy;
        const bool copied = copy.copy_file(fd, most);
        ::close(fd);
        EXPECT_EQ(copied, most == bytes.size());
        if (copied) {
            EXPECT_EQ(bytes_of(copy), bytes);
        }
    }
}

// The reader keeps the pipe and the descriptor it is given, under its own
// number, and nothing else the editor has open (an image's lock among them).
TEST(ReaderProcess, KeepsOnlyTheDescriptorItIsGiven) {
    const int other = ::open("/dev/null", O_RDONLY);
    const int given = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_GE(given, 0);
    Bytes answer;
    std::string failure;
    ASSERT_TRUE(pc::run_in_reader(
        [&](Bytes& out) {
            out = {static_cast<uint8_t>(::fcntl(given, F_GETFD) >= 0),
                   static_cast<uint8_t>(::fcntl(other, F_GETFD) >= 0)};
            return true;
        },
        {}, answer, failure, given))
        << failure;
    EXPECT_EQ(answer, (Bytes{1, 0}));
    ::close(other);
    ::close(given);
}

// The children of this process, zombies included.
int children() {
    int count = 0;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int pid = 0; in >> pid;) ++count;
    }
    return count;
}

// A read-only qemu-nbd is ended at once when its drive closes: no process
// of it is left, and the image's lock is free for a writer straight away.
TEST(EmulatorDiscClose, ReadOnlyServerIsGoneWithItsLock) {
    test::TempDir dir;
    const std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    const std::string path = dir.file("disc.qcow2");
    const test::CommandRun made =
        test::run_command("qemu-img convert -f raw -O qcow2 '" + flat + "' '" + path + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    test::Scenario s;
    const int before = children();
    s.map_image_file(0, path, true);
    ASSERT_NE(pc::drive_at(0), nullptr);
    EXPECT_TRUE(pc::drive_at(0)->read_only());
    pc::map_drive(0, nullptr);
    EXPECT_EQ(children(), before);
    s.map_image_file(0, path);
    ASSERT_NE(pc::drive_at(0), nullptr);
    EXPECT_FALSE(pc::drive_at(0)->read_only());
    pc::map_drive(0, nullptr);
}

}  // namespace
