// The count of FAT sectors in which the copies differ, on FAT32 volumes made
// by mkfs.fat whose FATs span many chunks of the comparison: one held in
// memory, one too large to be held (read from the disc for both copies, in
// idle time after the open). Sectors changed in the second copy at the edges
// of the chunks must each be counted once; an unreadable sector of the copy
// not in use counts as differing, one of a copy in use held in memory fails
// the pass, one of a copy in use not held counts as differing, unless the
// collection needs it, which fails the recognition.
#include "fat/fat_copies.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "fat_fixture.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "pc/pc.h"
#include "ui/key_wait.h"

namespace {

namespace fs = std::filesystem;
using test::Scenario;

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// An image file whose reads of one byte range (the second FAT copy) are
// counted, and which fails the reads of another.
class WatchedDrive : public pc::Drive {
  public:
    WatchedDrive(std::unique_ptr<pc::Drive> file, uint64_t watched, uint64_t watched_end)
        : file_(std::move(file)), watched_(watched), watched_end_(watched_end) {}
    uint64_t size() const override { return file_->size(); }
    bool read_only() const override { return true; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        const uint64_t end = offset + length;
        if (offset < failing_end && end > failing) return pc::status_sector_not_found;
        if (offset < watched_end_ && end > watched_)
            watched_bytes += std::min(end, watched_end_) - std::max(offset, watched_);
        return file_->read(offset, buffer, length);
    }
    uint8_t write(uint64_t, const void*, size_t) override { return pc::status_write_protected; }

    uint64_t watched_bytes = 0;
    uint64_t failing = 0, failing_end = 0;

  private:
    std::unique_ptr<pc::Drive> file_;
    uint64_t watched_, watched_end_;
};

class FatCopiesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-fat-copies-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    struct Volume {
        uint32_t fat_sectors;  // of one FAT
        uint32_t last_used;    // the FAT sector of the last cluster's entry
        uint32_t first_fat;    // the first sector of the first copy
    };
    // A sparse FAT32 volume of `kilobytes` with one sector a cluster.
    static Volume make_volume(const std::string& name, uint64_t kilobytes) {
        const std::string command = "mkfs.fat -C -F 32 -s 1 " + path(name) + " " +
                                    std::to_string(kilobytes) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(path(name), std::ios::binary);
        uint8_t boot[48] = {};
        in.read(reinterpret_cast<char*>(boot), sizeof boot);
        const uint32_t fat_sectors = le32(boot + 0x24);
        const uint32_t clusters = le32(boot + 0x20) - le16(boot + 0x0E) - 2 * fat_sectors;
        return {fat_sectors, (clusters + 1) * 4 / 512, le16(boot + 0x0E)};
    }

    // One byte changed in each of `sectors` of the second FAT copy.
    static void change_second_copy(const std::string& name, uint32_t fat_sectors,
                                   const std::vector<uint32_t>& sectors) {
        std::fstream f(path(name), std::ios::in | std::ios::out | std::ios::binary);
        uint8_t boot[16] = {};
        f.read(reinterpret_cast<char*>(boot), sizeof boot);
        const uint64_t second = (uint64_t{le16(boot + 0x0E)} + fat_sectors) * 512;
        for (uint32_t k : sectors) {
            f.seekp(static_cast<std::streamoff>(second + uint64_t{k} * 512 + 300));
            f.put('\x5A');
        }
    }

    static std::string path(const std::string& name) { return folder_ + "/" + name; }
    static inline std::string folder_;

    // Drive A: the image, its second FAT copy watched.
    static WatchedDrive& map_watched(const std::string& name, const Volume& v) {
        std::string error;
        std::unique_ptr<pc::Drive> file =
            pc::open_drive(pc::parse_drive_mapping("ro:" + path(name)), error);
        EXPECT_NE(file, nullptr) << error;
        const uint64_t second = (uint64_t{v.first_fat} + v.fat_sectors) * 512;
        auto drive = std::make_unique<WatchedDrive>(std::move(file), second,
                                                    second + uint64_t{v.fat_sectors} * 512);
        WatchedDrive& watched = *drive;
        pc::map_drive(0, std::move(drive));
        disc.position.drive = 0;
        return watched;
    }
};

constexpr uint32_t chunk_bytes = 256u << 10;

// The idle work as the editor sets it, its steps counted.
int idle_steps = 0;
IdleStep counted_step() {
    if (!fat_comparison_pending()) return IdleStep::nothing_to_do;
    ++idle_steps;
    return continue_fat_comparison() ? IdleStep::more_to_do : IdleStep::just_done;
}

TEST_F(FatCopiesTest, AFatNotHeldIsComparedInIdleTimeOneChunkAStep) {
    const Volume v = make_volume("idle.img", 2200 * 1024);
    change_second_copy("idle.img", v.fat_sectors, {700});
    Scenario s;
    WatchedDrive& drive = map_watched("idle.img", v);
    reset_fat_copies();
    ASSERT_EQ(recognise_disc(), 1);
    // The open reads nothing of the second copy and arms no notice yet.
    EXPECT_EQ(drive.watched_bytes, 0u);
    EXPECT_TRUE(fat_comparison_pending());
    EXPECT_EQ(take_fat_difference_notice(), nullptr);

    idle_steps = 0;
    set_idle_work(counted_step);
    const DiscPosition position = disc.position;
    std::vector<uint8_t> sector(sector_buffer, sector_buffer + sector_buffer_size);
    pc::input_pending();  // the first poll the PC asks for is taken
    pc::push_key(0x1E, 'a');
    // A key waiting: one chunk, then back to the wait, where the editor was.
    EXPECT_EQ(work_while_idle(), IdleEnd::input_may_wait);
    EXPECT_EQ(idle_steps, 1);
    EXPECT_EQ(drive.watched_bytes, chunk_bytes);
    EXPECT_EQ(disc.position.sector, position.sector);
    EXPECT_EQ(disc.position.track, position.track);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), sector_buffer));
    EXPECT_TRUE(fat_comparison_pending());

    pc::drop_typed_ahead();
    EXPECT_EQ(work_while_idle(), IdleEnd::work_done);
    EXPECT_EQ(uint64_t{static_cast<unsigned>(idle_steps)},
              (drive.watched_bytes + chunk_bytes - 1) / chunk_bytes);
    EXPECT_GE(drive.watched_bytes, uint64_t{v.last_used + 1} * 512);
    EXPECT_EQ(disc.fat.differing_fat_sectors, 1u);
    EXPECT_STREQ(take_fat_difference_notice(), "FAT copies differ: 1 sector");
    EXPECT_EQ(take_fat_difference_notice(), nullptr);
    EXPECT_EQ(work_while_idle(), IdleEnd::no_work);
    set_idle_work(nullptr);
}

// Without a mouse driver the editor's key wait runs the comparison too, and
// its notice is on row 21 before the first key.
TEST_F(FatCopiesTest, WithoutAMouseTheNoticeComesBeforeTheFirstKey) {
    const Volume v = make_volume("keys.img", 2200 * 1024);
    change_second_copy("keys.img", v.fat_sectors, {700});
    Scenario s;
    s.set_mouse_present(false);
    s.map_image_file(0, path("keys.img"), true);
    s.keys("A").checkpoint(
        [](Scenario& t) { EXPECT_EQ(trimmed(t.row(21)), "FAT copies differ: 1 sector"); });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

// Whatever reads the count finishes a pending comparison at once; a sector
// of the copy in use found unreadable then counts as differing (the disc is
// already open).
TEST_F(FatCopiesTest, ReadingTheCountFinishesAPendingComparison) {
    const Volume v = make_volume("finish.img", 2200 * 1024);
    change_second_copy("finish.img", v.fat_sectors, {0, 700});
    struct Case {
        const char* name;
        uint32_t unreadable;  // FAT sector of the copy in use; 0 for none
        const char* text;
    };
    const Case cases[] = {
        {"copies readable", 0, "FAT copies differ: 2 sectors"},
        {"a sector of the copy in use unreadable", 1500, "FAT copies differ: 3 sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        WatchedDrive& drive = map_watched("finish.img", v);
        if (c.unreadable != 0) {
            drive.failing = (uint64_t{v.first_fat} + c.unreadable) * 512;
            drive.failing_end = drive.failing + 512;
        }
        reset_fat_copies();
        ASSERT_EQ(recognise_disc(), 1);
        EXPECT_TRUE(fat_comparison_pending());
        EXPECT_STREQ(fat_difference_text(), c.text);
        EXPECT_FALSE(fat_comparison_pending());
        EXPECT_STREQ(take_fat_difference_notice(), c.text);
    }
}

// A FAT sector the collection needs (the root's entry) that cannot be read
// fails the recognition with the read's status, as when the copy is held
// whole; nothing of the other copy is read for it.
TEST_F(FatCopiesTest, AnUnreadableFatSectorTheCollectionNeedsFailsIt) {
    const Volume v = make_volume("root-entry.img", 2200 * 1024);
    Scenario s;
    WatchedDrive& drive = map_watched("root-entry.img", v);
    drive.failing = uint64_t{v.first_fat} * 512;
    drive.failing_end = drive.failing + 512;
    bool reported = false;
    s.checkpoint([&](Scenario& t) {
         reported = t.screen().find("Disc read error - Sector not found") != std::string::npos;
     }).key(0x0D);  // the report waits for a key
    reset_fat_copies();
    EXPECT_EQ(recognise_disc(), -1);
    EXPECT_TRUE(reported) << s.screen();
    EXPECT_EQ(drive.watched_bytes, 0u);
}

TEST_F(FatCopiesTest, DifferingSectorsAtChunkEdgesAreCountedOnce) {
    struct Case {
        const char* image;
        uint64_t kilobytes;
    };
    // 600 MB: a FAT of 2,400 sectors, held; 2.2 GB: one of 8,800, not held.
    const Case cases[] = {{"held.img", 600 * 1024}, {"large.img", 2200 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const Volume v = make_volume(c.image, c.kilobytes);
        change_second_copy(c.image, v.fat_sectors, {0, 511, 512, 1023, 1024, v.last_used});
        Scenario s;
        s.map_image_file(0, path(c.image), true);
        s.keys("A").checkpoint(
            [](Scenario& t) { EXPECT_EQ(trimmed(t.row(21)), "FAT copies differ: 6 sectors"); });
        s.key(0x1B).key(0x0D);
        EXPECT_EQ(s.run({}), 0);
    }
}

class FatCopiesReadTest : public test::FatTest {};

TEST_F(FatCopiesReadTest, UnreadableSectorsOfEitherCopy) {
    test::DiscBuilder builder = test::DiscBuilder::floppy_1440().file("A.TXT", test::text("a"));
    std::vector<uint8_t> image = builder.build();
    image[(1 + 9 + 4) * 512 + 7] ^= 0xFF;  // the second copy's sector 4 differs
    struct Case {
        const char* name;
        uint32_t unreadable;  // logical sector; 0 for none
        int16_t collected;
        uint32_t differing;
    };
    const Case cases[] = {
        {"none unreadable", 0, 1, 1},
        {"a sector of the second copy", 1 + 9 + 2, 1, 2},
        {"the differing sector, unreadable", 1 + 9 + 4, 1, 1},
        {"a sector of the copy in use", 1 + 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryDrive& drive = insert(image);
        if (c.unreadable != 0) drive.fail_reads(uint64_t{c.unreadable} * 512, 512, 0x04);
        EXPECT_EQ(collect(), c.collected);
        if (c.collected == 1) {
            EXPECT_EQ(disc.fat.differing_fat_sectors, c.differing);
        }
    }
}

}  // namespace
