// The journal of sector writes: records that check themselves (a torn one is
// skipped), where the journal of an image lives, and the disc services
// journaling each write before it reaches the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/drive.h"
#include "media/drive_mapping.h"
#include "media/host_files.h"
#include "media/journal_file.h"
#include "media/journal_record.h"
#include "media/write_journal.h"
#include "pc/pc.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

pc::JournalRecord sample_record(uint8_t fill) {
    pc::JournalRecord r;
    r.time = 1798000000;
    r.path = "/images/floppy.img";
    r.partition = 2;
    r.container = "qcow2";
    r.drive_letter = 'C';
    r.route = {.logical = false, .side = 1, .track = 0x4F, .sector = 0x12};
    r.offset = 0x167E00;
    r.old_bytes.assign(512, 0xF6);
    r.new_bytes.assign(512, fill);
    return r;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The standard CRC-32 check value, and across the 8-byte steps.
TEST(JournalRecord, ChecksumIsStandardCrc32) {
    const std::string nine = "123456789";
    EXPECT_EQ(pc::crc32(reinterpret_cast<const uint8_t*>(nine.data()), nine.size()), 0xCBF43926u);
    const std::string thrice = nine + nine + nine;
    EXPECT_EQ(pc::crc32(reinterpret_cast<const uint8_t*>(thrice.data()), thrice.size()),
              0x4DDF6E59u);
}

TEST(JournalRecord, RoundTripsEveryField) {
    pc::JournalRecord in = sample_record(0x41);
    in.kind = pc::JournalKind::undo;
    in.target = 7;
    in.old_readable = false;
    Bytes bytes = pc::encode_journal_record(in);
    pc::JournalScan scan = pc::scan_journal(bytes.data(), bytes.size());
    ASSERT_EQ(scan.records.size(), 1u);
    EXPECT_EQ(scan.skipped_bytes, 0u);
    const pc::JournalRecord& out = scan.records[0];
    EXPECT_EQ(out.kind, pc::JournalKind::undo);
    EXPECT_EQ(out.target, 7u);
    EXPECT_EQ(out.time, in.time);
    EXPECT_EQ(out.path, in.path);
    EXPECT_EQ(out.partition, 2);
    EXPECT_EQ(out.container, "qcow2");
    EXPECT_EQ(out.drive_letter, 'C');
    EXPECT_FALSE(out.route.logical);
    EXPECT_EQ(out.route.side, 1);
    EXPECT_EQ(out.route.track, 0x4F);
    EXPECT_EQ(out.route.sector, 0x12);
    EXPECT_EQ(out.offset, in.offset);
    EXPECT_FALSE(out.old_readable);
    EXPECT_EQ(out.old_bytes, in.old_bytes);
    EXPECT_EQ(out.new_bytes, in.new_bytes);
}

// A by-ID route keeps its size code; every other record is laid out byte
// for byte as in journals written before by-ID routes, so those still read.
TEST(JournalRecord, ByIdFieldsFollowTheFirstLayout) {
    const Bytes first_layout = pc::encode_journal_record(sample_record(0x41));
    EXPECT_EQ(first_layout.size(), 1111u);
    EXPECT_EQ(pc::crc32(first_layout.data(), first_layout.size()), 0x2144DF1Cu);
    EXPECT_FALSE(pc::scan_journal(first_layout.data(), first_layout.size()).records[0].route.by_id);

    pc::JournalRecord in = sample_record(0x41);
    in.route.by_id = true;
    in.route.size_code = 3;
    Bytes bytes = pc::encode_journal_record(in);
    bytes.insert(bytes.end(), first_layout.begin(), first_layout.end());
    pc::JournalScan scan = pc::scan_journal(bytes.data(), bytes.size());
    ASSERT_EQ(scan.records.size(), 2u);
    EXPECT_EQ(scan.skipped_bytes, 0u);
    EXPECT_TRUE(scan.records[0].route.by_id);
    EXPECT_EQ(scan.records[0].route.size_code, 3);
    EXPECT_EQ(scan.records[0].route.sector, 0x12);
    EXPECT_EQ(scan.records[0].new_bytes, in.new_bytes);
    EXPECT_FALSE(scan.records[1].route.by_id);
}

// Outcome records fold into the records their tokens name and are not listed
// themselves: a failed outcome marks its write as not made, a missing one
// leaves it unconfirmed, and a record without a token (an older journal)
// counts as made. The old contents' CRC-error state round-trips.
TEST(JournalRecord, OutcomesFoldIntoTheirRecords) {
    auto record = [](uint8_t fill, uint64_t token) {
        pc::JournalRecord r = sample_record(fill);
        r.token = token;
        return r;
    };
    auto outcome = [](uint64_t token, uint8_t status) {
        pc::JournalRecord r;
        r.kind = pc::JournalKind::outcome;
        r.token = token;
        r.status = status;
        return r;
    };
    pc::JournalRecord crc = record(4, 0xC0);
    crc.old_crc_error = true;
    const std::vector<pc::JournalRecord> written = {record(1, 0xA0),
                                                    record(2, 0),
                                                    record(3, 0xB0),
                                                    outcome(0xB0, pc::status_write_protected),
                                                    crc,
                                                    outcome(0xA0, 0),
                                                    outcome(0xDEAD, 0)};
    Bytes bytes;
    for (const pc::JournalRecord& r : written) {
        Bytes one = pc::encode_journal_record(r);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    pc::JournalScan scan = pc::scan_journal(bytes.data(), bytes.size());
    EXPECT_EQ(scan.skipped_bytes, 0u);
    ASSERT_EQ(scan.records.size(), 4u);
    const pc::WriteOutcome expected[] = {pc::WriteOutcome::made, pc::WriteOutcome::made,
                                         pc::WriteOutcome::failed, pc::WriteOutcome::unconfirmed};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scan.records[i].outcome, expected[i]) << "record " << i + 1;
        EXPECT_EQ(scan.records[i].new_bytes, Bytes(512, static_cast<uint8_t>(i + 1)));
    }
    EXPECT_EQ(scan.records[2].status, pc::status_write_protected);
    EXPECT_TRUE(scan.records[3].old_readable);
    EXPECT_TRUE(scan.records[3].old_crc_error);
    EXPECT_FALSE(scan.records[0].old_crc_error);
}

// A record cut short or with a flipped bit is skipped, and the scan finds
// the records on either side of it.
TEST(JournalRecord, DamagedRecordIsSkipped) {
    const Bytes first = pc::encode_journal_record(sample_record(1));
    const Bytes second = pc::encode_journal_record(sample_record(2));
    const Bytes third = pc::encode_journal_record(sample_record(3));
    struct Case {
        const char* what;
        size_t keep;     // bytes of the second record written
        size_t flip_at;  // a bit flipped there (SIZE_MAX: none)
        bool third_follows;
    };
    const Case cases[] = {
        {"torn last record", 100, SIZE_MAX, false},
        {"torn in its last byte", second.size() - 1, SIZE_MAX, false},
        {"torn, then written on after", 300, SIZE_MAX, true},
        {"flipped bit in the new contents", second.size(), second.size() - 20, true},
    };
    for (const Case& c : cases) {
        Bytes journal = first;
        Bytes damaged(second.begin(), second.begin() + static_cast<long>(c.keep));
        if (c.flip_at != SIZE_MAX) damaged[c.flip_at] ^= 0x04;
        journal.insert(journal.end(), damaged.begin(), damaged.end());
        if (c.third_follows) journal.insert(journal.end(), third.begin(), third.end());
        pc::JournalScan scan = pc::scan_journal(journal.data(), journal.size());
        ASSERT_EQ(scan.records.size(), c.third_follows ? 2u : 1u) << c.what;
        EXPECT_EQ(scan.records[0].new_bytes[0], 1) << c.what;
        if (c.third_follows) {
            EXPECT_EQ(scan.records[1].new_bytes[0], 3) << c.what;
        }
        EXPECT_EQ(scan.skipped_bytes, c.keep) << c.what;
    }
}

TEST(JournalFile, DirectoryFollowsTheEnvironment) {
    ScopedEnvironment home("HOME", "/home/ann");
    struct Case {
        const char* journal;  // MORVANE_JOURNAL
        const char* state;    // XDG_STATE_HOME
        const char* directory;
    };
    const Case cases[] = {
        {"", "", "/home/ann/.local/state/morvane"},
        {"", "/var/state", "/var/state/morvane"},
        {"", "relative/state", "/home/ann/.local/state/morvane"},
        {"/tmp/j", "/var/state", "/tmp/j"},
        {"off", "/var/state", ""},
    };
    for (const Case& c : cases) {
        ScopedEnvironment journal("MORVANE_JOURNAL", c.journal);
        ScopedEnvironment state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(pc::journal_directory(), c.directory) << c.journal << " " << c.state;
    }
}

// Named after the image, told apart by the hash of the canonical path; a
// relative path names the same journal as the absolute one.
TEST(JournalFile, OneJournalPerImageNamedAfterIt) {
    TempDir dir;
    write_bytes(dir.file("floppy.img"), Bytes(512));
    ::mkdir(dir.file("other").c_str(), 0700);
    write_bytes(dir.file("other/floppy.img"), Bytes(512));
    const std::string journal = pc::journal_path("/j", dir.file("floppy.img"));
    EXPECT_EQ(journal.rfind("/j/floppy.img-", 0), 0u) << journal;
    EXPECT_EQ(journal.size(), std::string("/j/floppy.img-12345678.journal").size()) << journal;
    EXPECT_NE(journal, pc::journal_path("/j", dir.file("other/floppy.img")));
    EXPECT_EQ(journal, pc::journal_path("/j", dir.file("other/../floppy.img")));
}

class JournaledWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::reset();
        image_ = dir_.file("disc.img");
        Bytes bytes(16 * 512);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512);
        write_bytes(image_, bytes);
        before_ = bytes;
    }
    void TearDown() override { pc::reset(); }

    void map(const std::string& mapping) {
        std::string error;
        auto drive = pc::open_drive(pc::parse_drive_mapping(mapping), error);
        ASSERT_NE(drive, nullptr) << error;
        pc::map_drive(0, std::move(drive));
    }
    // Writes logical sector `sector` of drive A through DOS; the carry flag.
    bool write_sector(uint16_t sector, uint8_t fill) {
        Bytes data(512, fill);
        pc::Registers r;
        r.ax = 0;
        r.cx = 1;
        r.dx = sector;
        r.pointer = data.data();
        pc::int26_absolute_write(r);
        return !r.carry;
    }
    pc::JournalScan journal(const std::string& directory) {
        pc::JournalScan scan;
        std::string error;
        EXPECT_TRUE(pc::read_journal(pc::journal_path(directory, image_), scan, error)) << error;
        return scan;
    }

    TempDir dir_;
    std::string image_;
    Bytes before_;
};

TEST_F(JournaledWrites, RecordHoldsOldAndNewContentsBeforeTheWrite) {
    ScopedEnvironment place("MORVANE_JOURNAL", dir_.file("journals/deeper"));
    map(image_);
    ASSERT_TRUE(write_sector(3, 0xAB));
    ASSERT_TRUE(write_sector(3, 0xCD));
    pc::JournalScan scan = journal(dir_.file("journals/deeper"));
    ASSERT_EQ(scan.records.size(), 2u);
    const pc::JournalRecord& r = scan.records[0];
    EXPECT_EQ(r.path, pc::canonical_path(image_));
    EXPECT_EQ(r.drive_letter, 'A');
    EXPECT_TRUE(r.route.logical);
    EXPECT_EQ(r.route.logical_sector, 3u);
    EXPECT_EQ(r.offset, 3u * 512);
    EXPECT_EQ(r.old_bytes, Bytes(512, 3));
    EXPECT_EQ(r.new_bytes, Bytes(512, 0xAB));
    EXPECT_EQ(scan.records[1].old_bytes, Bytes(512, 0xAB));
    struct stat st;
    ASSERT_EQ(::stat(dir_.file("journals/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// On the BIOS route the record names side, track and sector, and the sector
// size and offset of the geometry in force.
TEST_F(JournaledWrites, BiosWriteNamesSideTrackAndSector) {
    ScopedEnvironment place("MORVANE_JOURNAL", dir_.file("journals"));
    map(image_);
    uint8_t table[pc::parameter_table_size];
    std::memcpy(table, pc::bios_parameter_table(), sizeof table);
    table[3] = 1;   // 256-byte sectors
    table[4] = 7;   // sectors 0 to 7
    table[11] = 0;  // the first is 0
    table[12] = 2;  // heads
    pc::Registers vector;
    vector.ax = 0x251E;
    vector.pointer = table;
    pc::int21_dos(vector);
    Bytes data(256, 0x77);
    pc::Registers r;
    r.ax = 0x0301;
    r.cx = 0x0103;  // track 1, sector 3
    r.dx = 0x0100;  // head 1, drive A
    r.pointer = data.data();
    pc::int13_disk(r);
    ASSERT_FALSE(r.carry);
    pc::JournalScan scan = journal(dir_.file("journals"));
    ASSERT_EQ(scan.records.size(), 1u);
    const pc::JournalRecord& rec = scan.records[0];
    EXPECT_FALSE(rec.route.logical);
    EXPECT_EQ(rec.route.side, 1);
    EXPECT_EQ(rec.route.track, 1);
    EXPECT_EQ(rec.route.sector, 3);
    const size_t offset = ((1 * 2 + 1) * 8 + 3) * 256;
    EXPECT_EQ(rec.offset, offset);
    EXPECT_EQ(rec.old_bytes, Bytes(256, static_cast<uint8_t>(offset / 512)));
    EXPECT_EQ(rec.new_bytes, data);
}

// A journal that cannot be written (a file stands where its folder should
// be: refused even to root) stops the write, and the disc is unchanged.
TEST_F(JournaledWrites, UnwritableJournalStopsTheWrite) {
    write_bytes(dir_.file("blocker"), Bytes(1));
    ScopedEnvironment place("MORVANE_JOURNAL", dir_.file("blocker/journals"));
    map(image_);
    EXPECT_FALSE(write_sector(3, 0xAB));
    EXPECT_TRUE(pc::write_stopped_by_journal());
    EXPECT_EQ(read_bytes(image_), before_);
}

// Each write's outcome follows its record: made when the sector is on the
// disc, failed with the drive's status when it never got there (the image
// deleted or replaced under the editor, a sector past the drive's end).
TEST_F(JournaledWrites, OutcomeSaysWhetherTheWriteReachedTheDisc) {
    struct Case {
        const char* name;
        void (*before)(const std::string& image);
        uint16_t sector;
        pc::WriteOutcome outcome;
        uint8_t status;
    };
    const Case cases[] = {
        {"written", [](const std::string&) {}, 3, pc::WriteOutcome::made, pc::status_ok},
        {"deleted", [](const std::string& image) { ::unlink(image.c_str()); }, 3,
         pc::WriteOutcome::failed, pc::status_write_protected},
        {"replaced",
         [](const std::string& image) {
             write_bytes(image + ".new", Bytes(16 * 512, 0x99));
             ::rename((image + ".new").c_str(), image.c_str());
         },
         3, pc::WriteOutcome::failed, pc::status_write_protected},
        {"past the end", [](const std::string&) {}, 16, pc::WriteOutcome::failed,
         pc::status_sector_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_.file(std::string("journals-") + c.name);
        ScopedEnvironment place("MORVANE_JOURNAL", folder);
        write_bytes(image_, before_);
        map(image_);
        c.before(image_);
        EXPECT_EQ(write_sector(c.sector, 0xAB), c.status == pc::status_ok);
        pc::map_drive(0, nullptr);
        pc::JournalScan scan = journal(folder);
        ASSERT_EQ(scan.records.size(), 1u);
        EXPECT_EQ(scan.records[0].outcome, c.outcome);
        EXPECT_EQ(scan.records[0].status, c.status);
    }
}

// The journal's own file cannot be turned against it: a FIFO does not hang
// the write or the reader, a link is not followed, and a folder another
// user owns or may write to is refused; each refusal says why.
TEST_F(JournaledWrites, JournalPlacesThatAreNotOursStopTheWrite) {
    const std::string folder = dir_.file("journals");
    const std::string elsewhere = dir_.file("elsewhere");
    // Each sets the place up (false: it cannot be, here) for the journal.
    using Prepare = bool (*)(const std::string& folder, const std::string& journal,
                             const std::string& elsewhere);
    struct Case {
        const char* name;
        Prepare prepare;
        const char* reason;
        bool file;  // the journal itself is refused, by the reader too
    };
    const Case cases[] = {
        {"a FIFO",
         [](const std::string&, const std::string& journal, const std::string&) {
             return ::mkfifo(journal.c_str(), 0600) == 0;
         },
         "the journal is not a regular file", true},
        {"a link to another file",
         [](const std::string&, const std::string& journal, const std::string& elsewhere) {
             return ::symlink(elsewhere.c_str(), journal.c_str()) == 0;
         },
         "the journal is a symbolic link", true},
        {"a folder others may write to",
         [](const std::string& folder, const std::string&, const std::string&) {
             return ::chmod(folder.c_str(), 0777) == 0;
         },
         "the journal folder is writable by others", false},
        {"a folder of another user (set up only as root)",
         [](const std::string& folder, const std::string&, const std::string&) {
             return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0;
         },
         "the journal folder belongs to another user", false},
    };
    ScopedEnvironment place("MORVANE_JOURNAL", folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        write_bytes(elsewhere, Bytes(3, 'e'));
        const std::string journal = pc::journal_path(folder, image_);
        if (!c.prepare(folder, journal, elsewhere)) continue;
        map(image_);
        EXPECT_FALSE(write_sector(3, 0xAB));
        EXPECT_TRUE(pc::write_stopped_by_journal());
        EXPECT_EQ(pc::journal_refusal(), c.reason);
        EXPECT_EQ(read_bytes(image_), before_);
        EXPECT_EQ(read_bytes(elsewhere), Bytes(3, 'e'));
        if (!c.file) continue;
        pc::JournalScan scan;
        std::string error;
        EXPECT_FALSE(pc::read_journal(journal, scan, error));
        EXPECT_EQ(error, c.reason);
    }
}

// A file name holds 255 bytes: the journal of an image with a name that long
// cuts it, and the hash still tells two such images apart.
TEST_F(JournaledWrites, LongImageNamesGetJournalsToo) {
    ScopedEnvironment place("MORVANE_JOURNAL", dir_.file("journals"));
    const std::string stem(250, 'n');
    const std::string first = dir_.file(stem + ".img"), second = dir_.file(stem + ".imh");
    write_bytes(first, before_);
    write_bytes(second, before_);
    const std::string path = pc::journal_path(dir_.file("journals"), first);
    EXPECT_LE(path.size() - path.find_last_of('/') - 1, 255u);
    EXPECT_NE(path, pc::journal_path(dir_.file("journals"), second));
    image_ = first;
    map(first);
    EXPECT_TRUE(write_sector(3, 0xAB)) << pc::journal_refusal();
    EXPECT_EQ(journal(dir_.file("journals")).records.size(), 1u);
}

TEST_F(JournaledWrites, NoJournalWhenOffOrReadOnly) {
    const std::string folder = dir_.file("journals");
    struct Case {
        const char* setting;
        const char* mapping_prefix;
        bool written;
    };
    const Case cases[] = {{"off", "", true}, {nullptr, "ro:", false}};
    for (const Case& c : cases) {
        ScopedEnvironment place("MORVANE_JOURNAL", c.setting != nullptr ? c.setting : folder);
        map(c.mapping_prefix + image_);
        EXPECT_EQ(write_sector(5, 0x11), c.written) << c.setting;
        EXPECT_FALSE(pc::write_stopped_by_journal());
        struct stat st;
        EXPECT_NE(::stat(folder.c_str(), &st), 0) << "a journal folder was made";
    }
}

}  // namespace
}  // namespace test
