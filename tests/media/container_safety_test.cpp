// What keeps a floppy container safe: the reader process that survives
// whatever it runs, hostile files refused, marks written as a drive writes
// them, a write refused when the file changed under the editor, and a commit
// that leaves the old container or the new one whatever stops it (a full
// disc, a kill at any moment).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host_files.h"
#include "media/drive_mapping.h"
#include "media/dsk_reader.h"
#include "media/reader_process.h"
#include "pc/pc.h"
#include "support/container_files.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

TEST(ReaderProcess, WhatGoesWrongInsideIsReportedNotSuffered) {
    struct Case {
        const char* name;
        std::function<bool(Bytes&)> work;
        const char* failure;  // nullptr: answers
    };
    const Case cases[] = {
        {"answers", [](Bytes& out) { return out.assign(100000, 7), true; }, nullptr},
        {"answers nothing", [](Bytes&) { return true; }, nullptr},
        {"answers more than is taken", [](Bytes& out) { return out.assign(3 << 20, 7), true; }, ""},
        {"divides by zero", [](Bytes&) { return ::raise(SIGFPE), true; }, "SIGFPE"},
        {"stalls", [](Bytes&) { return ::pause(), true; }, "no answer within 1 s"},
        {"gives up", [](Bytes&) { return false; }, "exit status 1"},
        {"runs out of memory",
         [](Bytes& out) {
             out.assign(size_t{1} << 30, 1);
             return true;
         },
         ""},
    };
    pc::ReaderLimits limits;
    limits.seconds = 1;
    limits.memory = size_t{256} << 20;
    limits.answer = size_t{2} << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes answer;
        std::string failure;
        bool answered = pc::run_in_reader(c.work, limits, answer, failure);
        EXPECT_EQ(answered, c.failure == nullptr) << failure;
        if (c.failure == nullptr) {
            Bytes expected;
            c.work(expected);
            EXPECT_EQ(answer, expected);
        } else {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

// Each of these files crashes or corrupts libdsk when it parses them; the
// drive is refused with the reason and nothing else happens.
TEST(HostileContainer, RefusedWithTheReason) {
    test::TempDir dir;
    for (const test::HostileFile& f : test::hostile_containers()) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        test::write_bytes(path, f.bytes);
        std::string error;
        EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(f.driver + ":" + path), error), nullptr);
        EXPECT_NE(error.find(path + " cannot be read as a " + f.driver + " container"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(f.reason), std::string::npos) << error;
        EXPECT_EQ(test::read_bytes(path), f.bytes);
        // libdsk itself, given the file past the checks, fails on each
        // (SIGFPE, SIGSEGV, overruns), and takes only its reader down. An
        // overrun is caught only under AddressSanitizer; elsewhere it may go
        // unseen and the reader answer, which the checks above make moot.
        if (!address_sanitizer) continue;
        const std::string& driver = f.driver;
        Bytes answer;
        std::string failure;
        EXPECT_FALSE(pc::run_in_reader(
            [&](Bytes& out) {
                pc::DecodedDisc disc;
                std::string why;
                bool read = pc::read_whole_container(path, driver, disc, why);
                out = pc::encode_disc(disc);
                return read;
            },
            {}, answer, failure));
    }
}

// The reader's answer names the container's own bytes for a sector stored
// whole; such a place is taken only inside the container the editor holds.
TEST(ReaderAnswer, PlacesInTheContainerStayInsideIt) {
    test::TrackLayout t{0, 0, false, {}};
    for (uint8_t id = 1; id <= 4; ++id) t.sectors.push_back({id, 2, static_cast<uint8_t>(id)});
    const Bytes container = test::imd_file({t});
    Bytes answer;
    std::string error;
    ASSERT_TRUE(pc::encode_whole_container(container, "imd", answer, error)) << error;
    EXPECT_LT(answer.size(), 4u * 512) << "the sectors' data is not sent again";
    pc::DiscIndex index;
    ASSERT_TRUE(pc::index_disc(answer.data(), answer.size(), container.size(), index));
    ASSERT_EQ(index.tracks.size(), 1u);
    for (const pc::IndexedSector& s : index.tracks[0].sectors) {
        EXPECT_TRUE(s.in_container);
        EXPECT_EQ(Bytes(container.begin() + static_cast<long>(s.data_at),
                        container.begin() + static_cast<long>(s.data_at + s.data_size)),
                  Bytes(512, static_cast<uint8_t>(s.fields.id)));
    }
    // A place past the end of a shorter container, or any place in an
    // answer that must carry its data (a commit's), is a garbled answer.
    EXPECT_FALSE(pc::index_disc(answer.data(), answer.size(), container.size() - 1, index));
    EXPECT_FALSE(pc::index_disc(answer.data(), answer.size(), 0, index));
}

std::vector<test::TrackLayout> marked_track(bool crc_error, bool deleted) {
    test::TrackLayout t{0, 0, false, {}};
    for (uint8_t id = 1; id <= 4; ++id) t.sectors.push_back({id, 2, id, false, false});
    t.sectors[1].crc_error = crc_error;
    t.sectors[1].deleted = deleted;
    return {t};
}

uint16_t bios_sector(bool write, int sector, uint8_t* buffer) {
    pc::Registers r;
    r.ax = write ? 0x0301 : 0x0201;
    r.cx = static_cast<uint16_t>(sector);
    r.pointer = buffer;
    pc::int13_disk(r);
    return r.ax;
}

const pc::DecodedSector& sector_of(const pc::DecodedDisc& disc, uint32_t id) {
    for (const pc::DecodedSector& s : disc.tracks.at(0).sectors)
        if (s.id == id) return s;
    throw std::out_of_range("no such sector");
}

// A written sector gets a fresh data field with a good CRC and a normal
// mark; the marks of the sectors beside it stay.
TEST(ContainerMarks, WrittenSectorLosesItsMarks) {
    struct Case {
        const char* name;
        Bytes (*file)(const std::vector<test::TrackLayout>&);
        const char* driver;
        bool crc_error, deleted;
    };
    const Case cases[] = {
        {"imd crc", test::imd_file, "imd", true, false},
        {"imd deleted", test::imd_file, "imd", false, true},
        {"imd both", test::imd_file, "imd", true, true},
        {"edsk crc", test::edsk_file, "edsk", true, false},
        {"edsk deleted", test::edsk_file, "edsk", false, true},
    };
    test::Scenario s;
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("marked.") + c.driver);
        test::write_bytes(path, c.file(marked_track(c.crc_error, c.deleted)));
        pc::DecodedDisc before, after;
        std::string error;
        ASSERT_TRUE(pc::read_whole_container(path, c.driver, before, error)) << error;
        EXPECT_EQ(sector_of(before, 2).status != 0, c.crc_error);
        EXPECT_EQ(sector_of(before, 2).deleted, c.deleted);

        s.map_image_file(0, path);
        uint8_t buffer[512];
        // Shown with its data, under the mark's status; a DOS driver reads a
        // deleted-data sector as any other.
        EXPECT_EQ(bios_sector(false, 2, buffer) >> 8, c.crc_error ? 0x10 : 0x0E);
        EXPECT_EQ(Bytes(buffer, buffer + 512), Bytes(512, 2));
        pc::Registers r;
        r.cx = 1;
        r.dx = 1;  // logical sector 1: ID 2
        r.pointer = buffer;
        pc::int25_absolute_read(r);
        EXPECT_EQ(r.carry ? r.ax >> 8 : 0, c.crc_error ? 0x10 : 0);
        EXPECT_EQ(Bytes(buffer, buffer + 512), Bytes(512, 2));
        std::memset(buffer, 0x77, sizeof buffer);
        EXPECT_EQ(bios_sector(true, 2, buffer), 0x0001);
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(bios_sector(false, 2, buffer), 0x0001);
        EXPECT_EQ(Bytes(buffer, buffer + 512), Bytes(512, 0x77));
        pc::map_drive(0, nullptr);

        ASSERT_TRUE(pc::read_whole_container(path, c.driver, after, error)) << error;
        EXPECT_EQ(sector_of(after, 2).status, 0);
        EXPECT_FALSE(sector_of(after, 2).deleted);
        EXPECT_EQ(sector_of(after, 2).data, Bytes(512, 0x77));
        for (uint32_t id : {1u, 3u, 4u}) EXPECT_EQ(sector_of(after, id), sector_of(before, id));
    }
}

class ContainerCommit : public ::testing::Test {
  protected:
    // A DOS floppy of 1.44 MB converted by libdsk to `type`.
    std::string floppy(const std::string& folder, const char* type) {
        std::string flat = dir.file("floppy.img");
        if (!fs::exists(flat)) test::write_bytes(flat, test::mkfs_image(dir, 1440));
        std::string path = folder + "/floppy." + type;
        EXPECT_EQ(test::libdsk_convert(flat, "raw", path, type), "");
        return path;
    }
    uint16_t dos_write(uint16_t sector, uint8_t fill) {
        uint8_t buffer[512];
        std::memset(buffer, fill, sizeof buffer);
        pc::Registers r;
        r.cx = 1;
        r.dx = sector;
        r.pointer = buffer;
        pc::int26_absolute_write(r);
        return r.carry ? r.ax : 0;
    }
    static Bytes sector_read(const std::string& path, uint16_t sector) {
        std::string error;
        std::unique_ptr<pc::Drive> drive =
            pc::open_drive(pc::parse_drive_mapping("ro:" + path), error);
        if (drive == nullptr) return {};
        Bytes bytes(512);
        if (drive->read(uint64_t{sector} * 512, bytes.data(), bytes.size()) != 0) return {};
        return bytes;
    }
    static std::vector<std::string> folder_listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    test::Scenario s;
    test::TempDir dir;
};

// Another program replaced, deleted, cut short or rewrote the container
// while it was mapped: the write is refused as write-protected and the file
// stays as the other program left it.
TEST_F(ContainerCommit, FileChangedUnderTheEditorIsNotWritten) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
    };
    const Case cases[] = {
        {"replaced",
         [](const std::string& p, const std::string& o) {
             fs::copy_file(o, p + ".x"), fs::rename(p + ".x", p);
         }},
        {"deleted", [](const std::string& p, const std::string&) { fs::remove(p); }},
        {"truncated", [](const std::string& p, const std::string&) { fs::resize_file(p, 10000); }},
        {"rewritten in place",
         [](const std::string& p, const std::string& o) {
             Bytes other = test::read_bytes(o);
             other.resize(fs::file_size(p));
             test::write_bytes(p, other);
         }},
    };
    const std::string other = dir.file("other.imd");
    test::write_bytes(other, test::imd_file(marked_track(false, false)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = floppy(dir.path(), "imd");
        s.map_image_file(0, path);
        c.change(path, other);
        const bool exists = fs::exists(path);
        const Bytes left = exists ? test::read_bytes(path) : Bytes{};
        EXPECT_EQ(dos_write(100, 0x5A), 0x0300);
        pc::map_drive(0, nullptr);
        EXPECT_EQ(fs::exists(path), exists);
        if (exists) {
            EXPECT_EQ(test::read_bytes(path), left);
        }
        EXPECT_EQ(folder_listing(dir.path()).size(), exists ? 3u : 2u) << "nothing left beside it";
    }
}

// The new container takes the old one's place with its mode, and the lock
// goes over to it: a second writer is refused after the commit as before.
TEST_F(ContainerCommit, CommitKeepsModeAndLock) {
    for (const char* type : {"imd", "edsk", "tele"}) {
        SCOPED_TRACE(type);
        const std::string path = floppy(dir.path(), type);
        ::chmod(path.c_str(), 0640);
        // Another owner where we may give one (as root); else our own.
        const bool chowned = ::chown(path.c_str(), 4321, 4321) == 0;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const ino_t inode = st.st_ino;
        const uid_t owner = st.st_uid;
        s.map_image_file(0, path);
        EXPECT_EQ(dos_write(1000, 0x5C), 0);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_NE(st.st_ino, inode) << "a new file was renamed over the old one";
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, owner) << (chowned ? "the other owner" : "our own");
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0) << "another program is kept away";
        EXPECT_EQ(dos_write(1001, 0x5D), 0) << "a second commit after the first";
        pc::map_drive(0, nullptr);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        EXPECT_EQ(sector_read(path, 1000), Bytes(512, 0x5C));
        EXPECT_EQ(sector_read(path, 1001), Bytes(512, 0x5D));
        fs::remove(path);
    }
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"floppy.img"});
}

// A small file system of its own, mounted for the test and always unmounted.
class TmpfsMount {
  public:
    TmpfsMount(const std::string& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string at_;
    bool mounted_ = false;
};

// Fills the file system until no byte more goes in.
void fill_up(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<uint8_t> block(4096, 0xEE);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

TEST_F(ContainerCommit, FullDiscLeavesTheOldContainer) {
    const std::string mount_point = dir.file("small");
    TmpfsMount small(mount_point, "4m");
    if (!small.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    for (const char* type : {"imd", "edsk", "tele"}) {
        SCOPED_TRACE(type);
        const std::string path = floppy(mount_point, type);
        const Bytes before = test::read_bytes(path);
        s.map_image_file(0, path);
        fill_up(mount_point + "/filler");
        EXPECT_EQ(dos_write(1000, 0x5C), 0xCC0C);
        pc::map_drive(0, nullptr);
        EXPECT_EQ(test::read_bytes(path), before);
        fs::remove(mount_point + "/filler");
        EXPECT_EQ(folder_listing(mount_point),
                  std::vector<std::string>{std::string("floppy.") + type});
        fs::remove(path);
    }
}

// A writer process killed at a random moment of its commits: the container
// afterwards opens, in the editor and in dsktrans, and holds one of the
// sectors written or the one before them.
TEST_F(ContainerCommit, KilledWriterLeavesTheOldOrTheNewSector) {
    constexpr int kills = 20;
    constexpr uint16_t sector = 1000;
    std::mt19937 random(2026);
    for (const char* type : {"imd", "edsk", "tele"}) {
        SCOPED_TRACE(type);
        const std::string path = floppy(dir.path(), type);
        const Bytes original = sector_read(path, sector);
        ASSERT_EQ(original.size(), 512u);
        for (int kill = 0; kill < kills; ++kill) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t writer = ::fork();
            if (writer == 0) {
                std::string error;
                std::unique_ptr<pc::Drive> drive =
                    pc::open_drive(pc::parse_drive_mapping(path), error);
                if (drive == nullptr) ::_exit(3);
                ::close(ready[0]);
                if (::write(ready[1], "r", 1) != 1) ::_exit(4);
                for (uint8_t fill = 0;; fill ^= 0xFF) {
                    Bytes bytes(512, fill);
                    drive->write(uint64_t{sector} * 512, bytes.data(), bytes.size());
                }
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer opened the container";
            ::close(ready[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
            ::kill(writer, SIGKILL);
            int status = 0;
            ::waitpid(writer, &status, 0);
            // A reader the writer had just forked holds its lock until it
            // has closed what it inherited: wait for the lock, not a time.
            Bytes now = sector_read(path, sector);
            for (int tries = 0; now.empty() && tries < 100; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                now = sector_read(path, sector);
            }
            EXPECT_TRUE(now == original || now == Bytes(512, 0) || now == Bytes(512, 0xFF))
                << "kill " << kill << ": " << now.size() << " bytes";
            const std::string raw = dir.file("back.raw");
            test::CommandRun run = test::run_command("dsktrans -itype " + std::string(type) + " '" +
                                                     path + "' -otype raw '" + raw + "' 2>&1");
            EXPECT_EQ(run.status, 0) << "kill " << kill << ": " << run.output;
            fs::remove(raw);
        }
        fs::remove(path);
    }
}

}  // namespace
