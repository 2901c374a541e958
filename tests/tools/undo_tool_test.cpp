// morvane-undo over journals made by the disc services' own writes: undo and
// redo back to identical images, refusal of a sector changed since, --force,
// a torn record, and the time to list a long journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/drive.h"
#include "media/drive_mapping.h"
#include "media/journal_file.h"
#include "media/journal_record.h"
#include "pc/pc.h"
#include "support/container_files.h"
#include "support/host_command.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t sector_size = 512;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// An image of 16 sectors (sector n filled with n) mapped as drive A, with
// its journal in a folder of the test's own.
class UndoTool : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-undo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        journals_ = dir_ / "journals";
        ::setenv("MORVANE_JOURNAL", journals_.c_str(), 1);
        image_ = dir_ / "disc.img";
        Bytes bytes(16 * sector_size);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / sector_size);
        write_file(image_, bytes);
        original_ = bytes;
        pc::reset();
    }
    void TearDown() override {
        pc::reset();
        ::unsetenv("MORVANE_JOURNAL");
        fs::remove_all(dir_);
    }

    // Writes `bytes` at byte `at` of logical sector `sector` through DOS.
    void edit(uint16_t sector, size_t at, const Bytes& bytes) {
        if (pc::drive_at(0) == nullptr) {
            std::string error;
            auto drive = pc::open_drive(pc::parse_drive_mapping(image_), error);
            ASSERT_NE(drive, nullptr) << error;
            pc::map_drive(0, std::move(drive));
        }
        Bytes data(original_.begin() + sector * sector_size,
                   original_.begin() + (sector + 1) * sector_size);
        Bytes now = read_file(image_);
        std::copy(now.begin() + sector * sector_size, now.begin() + (sector + 1) * sector_size,
                  data.begin());
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(at));
        pc::Registers r;
        r.cx = 1;
        r.dx = sector;
        r.pointer = data.data();
        pc::int26_absolute_write(r);
        ASSERT_FALSE(r.carry);
    }
    // The tool, with drive A let go first: an image mapped for writing is
    // one program's alone.
    CommandRun undo(const std::string& arguments) {
        pc::map_drive(0, nullptr);
        return run_command("MORVANE_JOURNAL='" + journals_.string() + "' " MORVANE_UNDO_BINARY " " +
                           arguments);
    }
    std::string image() const { return "'" + image_.string() + "'"; }
    fs::path journal() const { return pc::journal_path(journals_, image_); }

    fs::path dir_, journals_, image_;
    Bytes original_;
};

TEST_F(UndoTool, ListUndoRedoRoundTrip) {
    edit(2, 0x10, {'A', 'B'});
    edit(7, 0, {0xE5});
    const Bytes edited = read_file(image_);

    CommandRun listed = undo("list " + image());
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("   1  "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("logical sector 0002"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("at 010: 02 02 02 02 -> 41 42 02 02 (2 bytes differ)"),
              std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("logical sector 0007"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("at 000: 07 07 07 07 -> E5 07 07 07 (1 byte differs)"),
              std::string::npos)
        << listed.output;

    CommandRun last = undo("undo " + image());
    ASSERT_EQ(last.status, 0) << last.output;
    EXPECT_NE(last.output.find("undid write 2: logical sector 0007"), std::string::npos);
    EXPECT_EQ(undo("undo " + image()).status, 0);
    EXPECT_EQ(read_file(image_), original_);
    EXPECT_EQ(undo("undo " + image()).status, 1) << "nothing left to undo";

    EXPECT_EQ(undo("redo " + image() + " 1").status, 0);
    EXPECT_EQ(read_file(image_), edited);
    listed = undo("list " + image());
    EXPECT_NE(listed.output.find("undo of 2"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("redo of 1"), std::string::npos) << listed.output;

    // Write 1 and all after it, the undos and redos journaled in turn.
    EXPECT_EQ(undo("undo " + image() + " 1").status, 0);
    EXPECT_EQ(read_file(image_), original_);
}

// Two writes to one sector undone together, newest first, back to the start.
TEST_F(UndoTool, WritesToOneSectorUndoneNewestFirst) {
    edit(4, 0, {1});
    edit(4, 1, {2});
    edit(4, 2, {3});
    CommandRun run = undo("undo " + image() + " 2");
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes expected = original_;
    expected[4 * sector_size] = 1;
    EXPECT_EQ(read_file(image_), expected);
    EXPECT_LT(run.output.find("undid write 3"), run.output.find("undid write 2")) << run.output;
}

TEST_F(UndoTool, SectorChangedSinceIsRefusedUnlessForced) {
    edit(3, 0, {0xAA});
    Bytes changed = read_file(image_);
    changed[3 * sector_size + 100] = 0x99;  // another program's edit
    write_file(image_, changed);

    CommandRun refused = undo("undo " + image());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("logical sector 0003 (write 1) no longer holds"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(read_file(image_), changed);

    CommandRun forced = undo("--force undo " + image());
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_EQ(read_file(image_), original_);
}

TEST_F(UndoTool, TornLastRecordIsIgnored) {
    edit(1, 0, {0x55});
    edit(9, 0, {0x66});
    Bytes bytes = read_file(journal());
    const size_t one_record = bytes.size() / 2;
    bytes.resize(bytes.size() - one_record / 2);  // the second one cut in half
    write_file(journal(), bytes);

    CommandRun listed = undo("list " + image());
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("logical sector 0001"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("logical sector 0009"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("skipped"), std::string::npos) << listed.output;

    // A write after the torn record is found and undone.
    edit(5, 0, {0x77});
    EXPECT_EQ(undo("undo " + image()).status, 0);
    EXPECT_EQ(read_file(image_)[5 * sector_size], 5);
}

// Writes sector `id` (512 bytes) of side 0, track 0 of drive A by its ID
// through the diskette BIOS; the status byte.
uint8_t write_by_id(uint8_t id, uint8_t fill) {
    uint8_t table[pc::parameter_table_size];
    std::memcpy(table, pc::bios_parameter_table(), sizeof table);
    table[3] = 2;
    pc::Registers r;
    r.ax = 0x251E;
    r.pointer = table;
    pc::int21_dos(r);
    Bytes data(sector_size, fill);
    r = {};
    r.ax = 0x0301;
    r.cx = id;
    r.pointer = data.data();
    pc::int13_disk(r);
    return static_cast<uint8_t>(r.ax >> 8);
}

// In a floppy container a write to a missing sector ID never reaches the
// disc: it is listed as not written and passed over, so the writes before it
// are undone; a sector marked with a CRC error keeps the data it showed as
// its old contents and gets it back.
TEST_F(UndoTool, UndoPassesOverAFailedWriteAndPutsBackACrcSector) {
    const fs::path container = dir_ / "odd.edsk";
    test::TrackLayout track{0, 0, false, {}};
    for (uint8_t id = 1; id <= 4; ++id)
        track.sectors.push_back({id, 2, static_cast<uint8_t>(0x10 + id), id == 3});
    write_file(container, test::edsk_file({track}));
    const test::ReadBack before = test::libdsk_read_all(container);
    std::string error;
    auto drive = pc::open_drive(pc::parse_drive_mapping(container), error);
    ASSERT_NE(drive, nullptr) << error;
    pc::map_drive(0, std::move(drive));
    EXPECT_EQ(write_by_id(1, 0xA1), pc::status_ok);
    EXPECT_EQ(write_by_id(3, 0xA3), pc::status_ok);
    EXPECT_EQ(write_by_id(6, 0xA6), pc::status_sector_not_found);

    const std::string quoted = "'" + container.string() + "'";
    CommandRun listed = undo("list " + quoted);
    EXPECT_NE(listed.output.find("13 13 13 13 -> A3 A3 A3 A3 (512 bytes differ), old read with a "
                                 "CRC error"),
              std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("not written     side 0 track 0000 sector ID 06  not written: "
                                 "sector not found"),
              std::string::npos)
        << listed.output;
    CommandRun undone = undo("undo " + quoted + " 1");
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_LT(undone.output.find("undid write 2"), undone.output.find("undid write 1"))
        << undone.output;
    EXPECT_EQ(undone.output.find("write 3"), std::string::npos) << undone.output;
    EXPECT_EQ(test::libdsk_read_all(container).bytes, before.bytes);
}

// A drive over the fixture's image whose sector 5 cannot be read, though it
// can be written (a weak sector).
class UnreadableSector : public pc::Drive {
  public:
    explicit UnreadableSector(std::unique_ptr<pc::Drive> drive) : drive_(std::move(drive)) {}
    uint64_t size() const override { return drive_->size(); }
    bool read_only() const override { return false; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (offset < 6 * sector_size && offset + length > 5 * sector_size)
            return pc::status_crc_error;
        return drive_->read(offset, buffer, length);
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        return drive_->write(offset, buffer, length);
    }
    pc::DriveOrigin origin() const override { return drive_->origin(); }

  private:
    std::unique_ptr<pc::Drive> drive_;
};

// A write over a sector that could not be read cannot be undone: undo notes
// it and goes on to the writes before it, with --force too.
TEST_F(UndoTool, UnreadableOldContentsAreSkippedWithANote) {
    for (const char* force : {"", "--force "}) {
        SCOPED_TRACE(force);
        write_file(image_, original_);
        fs::remove_all(journals_);
        std::string error;
        auto drive = pc::open_drive(pc::parse_drive_mapping(image_), error);
        ASSERT_NE(drive, nullptr) << error;
        pc::map_drive(0, std::make_unique<UnreadableSector>(std::move(drive)));
        edit(2, 0, {0x22});
        edit(5, 0, {0x55});
        edit(7, 0, {0x77});

        CommandRun undone = undo(std::string(force) + "undo " + image() + " 1");
        ASSERT_EQ(undone.status, 0) << undone.output;
        EXPECT_NE(undone.output.find("skipped write 2: logical sector 0005: its old contents could "
                                     "not be read"),
                  std::string::npos)
            << undone.output;
        Bytes expected = original_;
        expected[5 * sector_size] = 0x55;
        EXPECT_EQ(read_file(image_), expected);
        CommandRun again = undo(std::string(force) + "undo " + image());
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_NE(again.output.find("nothing was undone"), std::string::npos) << again.output;
    }
}

// morvane-undo stopped between its undo's record and the sector write: the
// undo may not have landed, so the write still counts and is undone again.
TEST_F(UndoTool, UndoCutOffBeforeItsOutcomeIsMadeAgain) {
    edit(3, 0, {0xAA});
    pc::JournalScan scan;
    std::string error;
    ASSERT_TRUE(pc::read_journal(journal(), scan, error)) << error;
    ASSERT_EQ(scan.records.size(), 1u);
    pc::JournalRecord cut_off = scan.records[0];
    cut_off.kind = pc::JournalKind::undo;
    cut_off.target = 1;
    std::swap(cut_off.old_bytes, cut_off.new_bytes);
    cut_off.token = 0x5EED;
    ASSERT_TRUE(pc::append_journal_record(journal(), cut_off, error)) << error;

    CommandRun listed = undo("list " + image());
    EXPECT_NE(listed.output.find("undo of 1 (unsure)"), std::string::npos) << listed.output;
    CommandRun undone = undo("undo " + image());
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_EQ(read_file(image_), original_);
}

// On a hard-disc image the record's offset is within the FAT partition, and
// undo reopens the image at that partition.
TEST_F(UndoTool, WriteToAPartitionOfAHardDiscImage) {
    const fs::path disc = dir_ / "harddisc.img";
    fs::copy_file(fs::path(MORVANE_DEMO_DIR) / "harddisc.img", disc);
    const Bytes before = read_file(disc);
    std::string error;
    auto drive = pc::open_drive(pc::parse_drive_mapping(disc.string() + "@1"), error);
    ASSERT_NE(drive, nullptr) << error;
    pc::map_drive(1, std::move(drive));
    Bytes data(sector_size, 0x3C);
    pc::Registers r;
    r.ax = 1;  // drive B
    r.cx = 1;
    r.dx = 2;
    r.pointer = data.data();
    pc::int26_absolute_write(r);
    ASSERT_FALSE(r.carry);
    const Bytes written = read_file(disc);
    const size_t base = 63 * sector_size;  // the demo disc's partition starts at sector 63
    EXPECT_EQ(
        Bytes(written.begin() + base + 2 * sector_size, written.begin() + base + 3 * sector_size),
        data);

    pc::map_drive(1, nullptr);
    const std::string quoted = "'" + disc.string() + "'";
    CommandRun listed = undo("list " + quoted);
    EXPECT_NE(listed.output.find("partition 1 logical sector 0002"), std::string::npos)
        << listed.output;
    CommandRun undone = undo("undo " + quoted);
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_EQ(read_file(disc), before);
}

TEST_F(UndoTool, UsageAndMissingThings) {
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--help", 0, "usage: morvane-undo list IMAGE"},
        {"--version", 0, "morvane-undo 0.1.0"},
        {"", 2, "usage:"},
        {"erase " + image(), 2, "usage:"},
        {"undo " + image() + " x", 2, "usage:"},
        {"undo " + image(), 1, "there is no write to undo"},
        {"redo " + image(), 1, "there is no undone write to redo"},
        {"undo " + image() + " 4", 1, "the journal has no record 4"},
    };
    for (const Case& c : cases) {
        CommandRun run = undo(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
    CommandRun off = run_command("MORVANE_JOURNAL=off " MORVANE_UNDO_BINARY " list " + image());
    EXPECT_EQ(off.status, 2);
    EXPECT_NE(off.output.find("turned off"), std::string::npos) << off.output;
}

// A journal of 10,000 writes is listed in well under a second even in this
// sanitized build; the release figure is in the benchmark results.
TEST_F(UndoTool, LongJournalListsQuickly) {
    constexpr int writes = 10000;
    std::string bytes;
    pc::JournalRecord r;
    r.path = pc::canonical_path(image_);
    r.time = 1798000000;
    r.old_bytes.assign(sector_size, 0);
    r.new_bytes.assign(sector_size, 1);
    for (int i = 0; i < writes; ++i) {
        r.route.logical_sector = static_cast<uint32_t>(i % 16);
        r.offset = r.route.logical_sector * sector_size;
        Bytes one = pc::encode_journal_record(r);
        bytes.append(one.begin(), one.end());
    }
    fs::create_directories(journals_);
    std::ofstream(journal(), std::ios::binary) << bytes;

    const auto start = std::chrono::steady_clock::now();
    CommandRun listed = undo("list " + image() + " | wc -l");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(std::stoi(listed.output), writes);
    EXPECT_LT(took, std::chrono::seconds(2));
    std::printf("listing %d records took %lld ms\n", writes,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace test
