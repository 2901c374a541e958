// Disc containers as drives: hand-written IMD and EDSK files read and written
// by sector ID on the BIOS route (interleave, a missing sector, a CRC-error
// mark, an FM track of 26 x 128, IDs from 0), DOS floppies converted by
// libdsk on the DOS route, and qcow2 and dynamic VHD discs through qemu-nbd
// (a partition write journaled and undone).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_files.h"
#include "media/drive_mapping.h"
#include "media/drives.h"
#include "media/dsk_reader.h"
#include "media/journal_file.h"
#include "pc/pc.h"
#include "state/boot_sector.h"
#include "support/container_files.h"
#include "support/scenario.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test::SectorLayout;
using test::TrackLayout;

uint16_t bios_transfer(bool write, int head, int track, int sector, int size_code,
                       uint8_t* buffer) {
    uint8_t table[pc::parameter_table_size];
    std::memcpy(table, pc::bios_parameter_table(), sizeof table);
    table[3] = static_cast<uint8_t>(size_code);
    pc::Registers r;
    r.ax = 0x251E;
    r.pointer = table;
    pc::int21_dos(r);
    r = {};
    r.ax = write ? 0x0301 : 0x0201;
    r.cx = static_cast<uint16_t>(track << 8 | sector);
    r.dx = static_cast<uint16_t>(head << 8);
    r.pointer = buffer;
    pc::int13_disk(r);
    return r.ax;
}

uint16_t dos_transfer(bool write, uint16_t sector, uint8_t* buffer) {
    pc::Registers r;
    r.cx = 1;
    r.dx = sector;
    r.pointer = buffer;
    (write ? pc::int26_absolute_write : pc::int25_absolute_read)(r);
    return r.carry ? r.ax : 0;
}

// Track 0: eight of nine 512-byte sectors, interleaved, ID 6 missing and ID 5
// marked with a CRC error. Track 1: 26 x 128 (FM where the format has it).
// Track 2: nine sectors numbered from 0.
std::vector<TrackLayout> odd_layout() {
    TrackLayout first{0, 0, false, {}};
    for (uint8_t id : {1, 4, 7, 2, 5, 8, 3, 9})
        first.sectors.push_back({id, 2, static_cast<uint8_t>(0x10 + id), id == 5});
    TrackLayout eight_inch{1, 0, true, {}};
    for (uint8_t id = 1; id <= 26; ++id)
        eight_inch.sectors.push_back({id, 0, static_cast<uint8_t>(0x40 + id)});
    TrackLayout from_zero{2, 0, false, {}};
    for (uint8_t id = 0; id <= 8; ++id)
        from_zero.sectors.push_back({id, 2, static_cast<uint8_t>(0x80 + id)});
    return {first, eight_inch, from_zero};
}

struct Format {
    const char* name;
    Bytes (*write)(const std::vector<TrackLayout>&);
};
const Format handmade_formats[] = {{"imd", test::imd_file}, {"edsk", test::edsk_file}};

class ContainerTest : public ::testing::Test {
  protected:
    std::string map_handmade(const Format& format) {
        std::string path = dir.file(std::string("odd.") + format.name);
        test::write_bytes(path, format.write(odd_layout()));
        s.map_image_file(0, path);
        return path;
    }
    test::Scenario s;
    test::TempDir dir;
    uint8_t buffer[1024] = {};
};

// A floppy container mapped for writing is kept from other programs as a
// flat image is: libdsk writes the whole file back, so two writers would
// lose each other's sectors.
TEST_F(ContainerTest, ContainerMappedForWritingIsLocked) {
    for (const Format& format : handmade_formats) {
        SCOPED_TRACE(format.name);
        const std::string path = map_handmade(format);
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0) << "another program cannot share it";
        pc::map_drive(0, nullptr);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock goes with the mapping";
        std::string error;
        EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(path), error), nullptr);
        EXPECT_NE(error.find("is locked by another program"), std::string::npos) << error;
        ::close(other);
    }
}

TEST_F(ContainerTest, BiosRouteFindsSectorsByTheirIds) {
    struct Case {
        int track, sector, size_code;
        uint16_t status;  // high byte of AX
        uint8_t fill;     // what the buffer holds afterwards (0: not checked)
    };
    const Case cases[] = {
        {0, 1, 2, 0x00, 0x11},   // IDs in interleaved order
        {0, 9, 2, 0x00, 0x19},   // after the missing one
        {0, 5, 2, 0x10, 0x15},   // CRC error: status 10h, the data delivered
        {0, 6, 2, 0x04, 0},      // no such ID on the track
        {0, 1, 1, 0x04, 0},      // the ID is there with another size code
        {1, 26, 0, 0x00, 0x5A},  // 26 x 128
        {2, 0, 2, 0x00, 0x80},   // numbered from 0
        {2, 9, 2, 0x04, 0},      // past the track's last ID
        {3, 1, 2, 0x04, 0},      // no such track
    };
    for (const Format& format : handmade_formats) {
        SCOPED_TRACE(format.name);
        map_handmade(format);
        ASSERT_NE(pc::drive_at(0), nullptr);
        EXPECT_TRUE(pc::drive_at(0)->keeps_sector_ids());
        for (const Case& c : cases) {
            std::memset(buffer, 0, sizeof buffer);
            uint16_t ax = bios_transfer(false, 0, c.track, c.sector, c.size_code, buffer);
            EXPECT_EQ(ax >> 8, c.status) << c.track << "/" << c.sector;
            if (c.fill == 0) continue;
            EXPECT_EQ(Bytes(buffer, buffer + (128 << c.size_code)),
                      Bytes(size_t{128} << c.size_code, c.fill))
                << c.track << "/" << c.sector;
        }
        pc::TrackGeometry g{};
        ASSERT_TRUE(pc::drive_at(0)->first_track_geometry(g));
        EXPECT_EQ(g.heads, 1);
        EXPECT_EQ(g.tracks, 3);
        EXPECT_EQ(g.sector_size, 512);
        EXPECT_EQ(g.first_sector, 1);
        EXPECT_EQ(g.sectors, 9);  // IDs 1 to 9, one of them missing
    }
}

// Every sector of a container whose tracks differ (interleave, a missing ID,
// IDs from 0 and from C1h, 128- to 1024-byte sectors, an FM track, CRC-error
// and deleted-data marks, a second side on IMD) reads through the drive as
// libdsk decodes it: by ID on the BIOS route, by number on the DOS route.
TEST_F(ContainerTest, EverySectorReadsAsLibdskDecodesIt) {
    std::vector<TrackLayout> tracks = odd_layout();
    tracks[0].sectors[6].deleted = true;  // ID 3
    TrackLayout large{3, 0, false, {}};
    for (uint8_t id = 0xC1; id <= 0xC5; ++id)
        large.sectors.push_back(
            {id, 3, static_cast<uint8_t>(id), id == 0xC2, id == 0xC2 || id == 0xC4});
    tracks.push_back(large);
    for (const Format& format : handmade_formats) {
        SCOPED_TRACE(format.name);
        std::vector<TrackLayout> layout = tracks;
        if (std::string(format.name) == "imd") {
            TrackLayout back{0, 1, false, {}};
            for (uint8_t id : {9, 8, 7, 6, 5, 4, 3, 2, 1})
                back.sectors.push_back({id, 2, static_cast<uint8_t>(0xE0 + id), false, id == 7});
            layout.insert(layout.begin() + 1, back);
        }
        const std::string path = dir.file(std::string("tricky.") + format.name);
        test::write_bytes(path, format.write(layout));
        pc::DecodedDisc disc;
        std::string error;
        ASSERT_TRUE(pc::read_whole_container(path, format.name, disc, error)) << error;
        s.map_image_file(0, path);
        pc::Drive* drive = pc::drive_at(0);
        ASSERT_NE(drive, nullptr);
        size_t sectors = 0, marked = 0;
        std::vector<uint8_t> got(8192);
        for (const pc::DecodedTrack& t : disc.tracks) {
            for (const pc::DecodedSector& sector : t.sectors) {
                SCOPED_TRACE(std::to_string(t.cylinder) + "/" + std::to_string(t.head) + "/" +
                             std::to_string(sector.id));
                uint8_t code = 0;
                while ((128u << code) < sector.size) ++code;
                const pc::SectorAddress at{static_cast<uint8_t>(t.head),
                                           static_cast<uint8_t>(t.cylinder),
                                           static_cast<uint8_t>(sector.id), code};
                std::fill(got.begin(), got.end(), 0);
                const uint8_t want = sector.status == pc::status_ok && sector.deleted
                                         ? pc::status_deleted_data
                                         : sector.status;
                EXPECT_EQ(drive->transfer_sector(false, at, got.data()), want);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + sector.data.size()), sector.data);
                ++sectors;
                marked += sector.deleted || sector.status != pc::status_ok;
            }
        }
        EXPECT_EQ(sectors, layout.size() == 5 ? 57u : 48u);
        EXPECT_EQ(marked, layout.size() == 5 ? 5u : 4u);  // the fixture's marks all decoded
        // The DOS route numbers the sectors of each track from the first
        // track's lowest ID (1 to 9 here, 512 bytes each).
        const unsigned heads = layout.size() == 5 ? 2 : 1;
        ASSERT_EQ(drive->size(), uint64_t{4} * heads * 9 * 512);
        for (unsigned logical = 0; logical < 4 * heads * 9; ++logical) {
            SCOPED_TRACE(logical);
            const unsigned track = logical / 9, id = 1 + logical % 9;
            const pc::DecodedSector* expected = nullptr;
            for (const pc::DecodedTrack& t : disc.tracks)
                for (const pc::DecodedSector& sector : t.sectors)
                    if (t.cylinder == track / heads && t.head == track % heads && sector.id == id)
                        expected = sector.size == 512 ? &sector : nullptr;
            std::fill(got.begin(), got.end(), 0);
            const uint8_t status = drive->read(uint64_t{logical} * 512, got.data(), 512);
            if (expected == nullptr || expected->data.empty()) {
                EXPECT_EQ(status, pc::status_sector_not_found);
                continue;
            }
            EXPECT_EQ(status, expected->status);
            EXPECT_EQ(Bytes(got.begin(), got.begin() + 512), expected->data);
        }
    }
}

TEST_F(ContainerTest, WriteLandsInTheContainerAndNothingElseChanges) {
    struct Case {
        int track, sector, size_code;
    };
    const Case cases[] = {{1, 3, 0}, {0, 5, 2}, {2, 0, 2}};
    for (const Format& format : handmade_formats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(c.track) + "/" +
                         std::to_string(c.sector));
            std::string path = map_handmade(format);
            test::ReadBack before = test::libdsk_read_all(path);
            ASSERT_FALSE(before.bytes.empty());
            size_t bytes = size_t{128} << c.size_code;
            std::memset(buffer, 0xAB, bytes);
            EXPECT_EQ(bios_transfer(true, 0, c.track, c.sector, c.size_code, buffer), 0x0001);
            // Read back while mapped, then by libdsk after the drive is closed.
            std::memset(buffer, 0, bytes);
            bios_transfer(false, 0, c.track, c.sector, c.size_code, buffer);
            EXPECT_EQ(Bytes(buffer, buffer + bytes), Bytes(bytes, 0xAB));
            pc::map_drive(0, nullptr);
            test::ReadBack after = test::libdsk_read_all(path);
            ASSERT_EQ(after.bytes.size(), before.bytes.size());
            size_t changed = 0, first_changed = 0;
            for (size_t i = 0; i < after.bytes.size(); ++i)
                if (after.bytes[i] != before.bytes[i] && changed++ == 0) first_changed = i;
            EXPECT_LE(changed, bytes);
            EXPECT_EQ(Bytes(after.bytes.begin() + static_cast<long>(first_changed),
                            after.bytes.begin() + static_cast<long>(first_changed + bytes)),
                      Bytes(bytes, 0xAB));
            // The CRC-error mark stays unless its own sector was written.
            if (c.track != 0 || c.sector != 5) {
                EXPECT_EQ(after.statuses, before.statuses);
            }
        }
    }
}

TEST_F(ContainerTest, DosFloppiesConvertedByLibdskReadAndWriteLikeTheFlatImage) {
    std::string flat = dir.file("floppy.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    Bytes image = test::read_bytes(flat);
    for (const char* type : {"imd", "edsk", "tele"}) {
        SCOPED_TRACE(type);
        std::string path = dir.file(std::string("floppy.") + type);
        ASSERT_EQ(test::libdsk_convert(flat, "raw", path, type), "");
        s.map_image_file(0, path);  // known by its contents
        ASSERT_NE(pc::drive_at(0), nullptr);
        EXPECT_EQ(pc::drive_at(0)->size(), image.size());
        for (uint16_t sector : {0, 1, 19, 2879}) {
            EXPECT_EQ(dos_transfer(false, sector, buffer), 0);
            EXPECT_EQ(Bytes(buffer, buffer + 512),
                      Bytes(image.begin() + sector * 512, image.begin() + (sector + 1) * 512));
        }
        EXPECT_EQ(dos_transfer(false, 2880, buffer), 0x0408);
        std::memset(buffer, 0x5C, 512);
        EXPECT_EQ(dos_transfer(true, 1000, buffer), 0);
        pc::map_drive(0, nullptr);
        Bytes expected = image;
        std::memset(expected.data() + 1000 * 512, 0x5C, 512);
        EXPECT_EQ(test::libdsk_read_all(path).bytes, expected);
    }
}

TEST_F(ContainerTest, FlatImagesStayFlatAndPrefixesNameTheFormat) {
    // A non-DOS flat image is not taken for a container.
    std::string flat = dir.file("nondos.img");
    test::write_bytes(flat, Bytes(368640, 0xF6));
    s.map_image_file(0, flat);
    ASSERT_NE(pc::drive_at(0), nullptr);
    EXPECT_FALSE(pc::drive_at(0)->keeps_sector_ids());

    pc::DriveMapping m = pc::parse_drive_mapping("ro:imd:disc.imd");
    EXPECT_EQ(m.container, "imd");
    EXPECT_EQ(m.path, "disc.imd");
    EXPECT_TRUE(m.read_only);
    EXPECT_EQ(pc::parse_drive_mapping("nosuch:disc.imd").path, "nosuch:disc.imd");

    std::string error;
    EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping("edsk:" + flat), error), nullptr);
    EXPECT_NE(error.find("cannot be read as a edsk container"), std::string::npos) << error;
}

class NbdDiscTest : public ContainerTest {
  protected:
    std::string convert(const std::string& from, const std::string& format) {
        std::string path = dir.file("disc." + format);
        test::CommandRun run = test::run_command("qemu-img convert -f raw -O " + format + " '" +
                                                 from + "' '" + path + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        return path;
    }
    Bytes raw_of(const std::string& path) {
        std::string raw = dir.file("back.raw");
        test::CommandRun run =
            test::run_command("qemu-img convert -O raw '" + path + "' '" + raw + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        return test::read_bytes(raw);
    }
};

TEST_F(NbdDiscTest, AWriteChangesExactlyThatByteOfTheDisc) {
    std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 2048));
    Bytes image = test::read_bytes(flat);
    for (const char* format : {"qcow2", "vpc", "vmdk"}) {
        SCOPED_TRACE(format);
        std::string path = convert(flat, format);
        s.map_image_file(0, path);  // known by its contents
        ASSERT_NE(pc::drive_at(0), nullptr);
        EXPECT_EQ(dos_transfer(false, 0, buffer), 0);
        EXPECT_EQ(Bytes(buffer, buffer + 512), Bytes(image.begin(), image.begin() + 512));
        buffer[77] ^= 0xFF;
        ASSERT_EQ(dos_transfer(false, 3000, buffer), 0);
        buffer[77] ^= 0xFF;
        EXPECT_EQ(dos_transfer(true, 3000, buffer), 0);
        pc::map_drive(0, nullptr);
        Bytes expected = image;
        expected[3000 * 512 + 77] ^= 0xFF;
        Bytes back = raw_of(path);
        back.resize(std::min(back.size(), expected.size()));  // VPC rounds the disc up
        EXPECT_EQ(back, expected);
    }
}

TEST_F(NbdDiscTest, PartitionsInsideWorkAsOnTheFlatImage) {
    std::string flat = MORVANE_DEMO_DIR "/harddisc.img";
    std::string path = convert(flat, "qcow2");
    Bytes from_flat(512), from_qcow2(512);
    s.map_image_file(0, flat + "@1", true);  // the shared demo disc is only read
    ASSERT_EQ(dos_transfer(false, 0, from_flat.data()), 0);
    s.map_image_file(0, path + "@1");
    ASSERT_EQ(dos_transfer(false, 0, from_qcow2.data()), 0);
    EXPECT_EQ(from_qcow2, from_flat);
    EXPECT_TRUE(is_fat_boot_sector(from_qcow2.data()));
    pc::map_drive(0, nullptr);  // qemu-nbd holds the image's lock while it serves it
    std::string error;
    EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(path + "@9"), error), nullptr);
    EXPECT_NE(error.find("has no partition 9"), std::string::npos) << error;
}

// A write to a partition inside a qcow2 disc is journaled with the image,
// the partition and the container type, and undone through qemu-nbd again.
TEST_F(NbdDiscTest, PartitionWriteIsJournaledAndUndone) {
    std::string path = convert(MORVANE_DEMO_DIR "/harddisc.img", "qcow2");
    const Bytes before = raw_of(path);
    const std::string journals = dir.file("journals");
    setenv("MORVANE_JOURNAL", journals.c_str(), 1);
    s.map_image_file(0, path + "@1");
    std::memset(buffer, 0x3C, 512);
    EXPECT_EQ(dos_transfer(true, 2, buffer), 0);
    pc::map_drive(0, nullptr);
    unsetenv("MORVANE_JOURNAL");
    EXPECT_NE(raw_of(path), before);

    pc::JournalScan scan;
    std::string error;
    ASSERT_TRUE(pc::read_journal(pc::journal_path(journals, path), scan, error)) << error;
    ASSERT_EQ(scan.records.size(), 1u);
    EXPECT_EQ(scan.records[0].path, pc::canonical_path(path));
    EXPECT_EQ(scan.records[0].partition, 1);
    EXPECT_EQ(scan.records[0].container, "qcow2");
    const std::string undo =
        "MORVANE_JOURNAL='" + journals + "' " MORVANE_UNDO_BINARY " undo '" + path + "'";
    test::CommandRun undone = test::run_command(undo);
    ASSERT_EQ(undone.status, 0) << undone.output;
    EXPECT_NE(undone.output.find("partition 1 logical sector 0002"), std::string::npos)
        << undone.output;
    EXPECT_EQ(raw_of(path), before);
}

// A streamOptimized VMDK (as OVA files hold) can only be read by qemu-nbd:
// it is mapped read-only, named so at the drive prompt, and a write is
// refused as on any read-only drive, with no journal and no change.
TEST_F(NbdDiscTest, StreamOptimizedVmdkOpensReadOnly) {
    std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    std::string path = dir.file("disc.vmdk");
    test::CommandRun made = test::run_command(
        "qemu-img convert -f raw -O vmdk -o "
        "subformat=streamOptimized '" +
        flat + "' '" + path + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string journals = dir.file("journals");
    setenv("MORVANE_JOURNAL", journals.c_str(), 1);
    s.map_image_file(0, path);
    pc::Drive* drive = pc::drive_at(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->read_only());
    ASSERT_NE(drive->read_only_format(), nullptr);
    EXPECT_STREQ(drive->read_only_format(), "streamOptimized VMDK");
    ASSERT_EQ(dos_transfer(false, 0, buffer), 0);
    EXPECT_TRUE(is_fat_boot_sector(buffer));
    EXPECT_EQ(dos_transfer(true, 0, buffer) >> 8, pc::status_write_protected);
    pc::map_drive(0, nullptr);
    unsetenv("MORVANE_JOURNAL");
    EXPECT_EQ(raw_of(path), test::read_bytes(flat));
    EXPECT_NE(::access(journals.c_str(), F_OK), 0) << "a read-only drive made a journal";
}

// qemu-nbd keeps the file it opened; a write after the path was deleted or
// given to another file would land where nobody sees it, so it is refused as
// write-protected, the other file is left as it is, and the journal says the
// write was not made.
TEST_F(NbdDiscTest, ImageDeletedOrReplacedUnderTheEditorRefusesTheWrite) {
    std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    const std::string journals = dir.file("journals");
    setenv("MORVANE_JOURNAL", journals.c_str(), 1);
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        std::string path = convert(flat, "qcow2");
        std::string other = dir.file("other.qcow2");
        test::CommandRun made =
            test::run_command("qemu-img create -q -f qcow2 '" + other + "' 1440K");
        ASSERT_EQ(made.status, 0) << made.output;
        s.map_image_file(0, path);
        ASSERT_EQ(dos_transfer(false, 0, buffer), 0);
        if (replaced)
            ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        else
            ASSERT_EQ(::unlink(path.c_str()), 0);
        EXPECT_EQ(dos_transfer(true, 0, buffer) >> 8, pc::status_write_protected);
        pc::map_drive(0, nullptr);
        if (replaced) {
            EXPECT_EQ(raw_of(path), Bytes(1440 * 1024, 0));
        }
        pc::JournalScan scan;
        std::string error;
        ASSERT_TRUE(pc::read_journal(pc::journal_path(journals, path), scan, error)) << error;
        ASSERT_FALSE(scan.records.empty());
        EXPECT_EQ(scan.records.back().outcome, pc::WriteOutcome::failed);
        ::unlink(path.c_str());
    }
    unsetenv("MORVANE_JOURNAL");
}

// What qemu-nbd prints never reaches the terminal: its first line is the
// reason given when the disc cannot be opened.
TEST_F(NbdDiscTest, ServerMessagesAreTheReasonNotScreenOutput) {
    std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    std::string path = convert(flat, "qcow2");
    Bytes bytes = test::read_bytes(path);
    bytes[7] = 99;  // a qcow2 version qemu does not know
    test::write_bytes(path, bytes);

    std::string captured = dir.file("stderr");
    fflush(stderr);
    int saved = ::dup(2);
    int into = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    ::dup2(into, 2);
    std::string error;
    auto drive = pc::open_drive(pc::parse_drive_mapping(path), error);
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(into);
    EXPECT_EQ(drive, nullptr);
    EXPECT_NE(error.find("cannot be served as qcow2: "), std::string::npos) << error;
    EXPECT_NE(error.find("Unsupported qcow2 version 99"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(test::read_bytes(captured).empty());
}

// A write qemu-nbd cannot make (its image may not grow: the file size limit
// it inherits stands for a full disc) fails as a write fault with the reason
// kept for the message row, and the journal says it was not made.
TEST_F(NbdDiscTest, WriteThatCannotLandIsAFaultWithItsReason) {
    std::string path = convert(MORVANE_DEMO_DIR "/harddisc.img", "qcow2");
    const std::string journals = dir.file("journals");
    setenv("MORVANE_JOURNAL", journals.c_str(), 1);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = test::read_bytes(path).size() + 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    s.map_image_file(0, path);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    pc::Drive* drive = pc::drive_at(0);
    ASSERT_NE(drive, nullptr);
    std::memset(buffer, 0x3C, 512);
    EXPECT_EQ(dos_transfer(true, 30000, buffer) >> 8, pc::status_write_fault);
    EXPECT_EQ(drive->write_failure_reason(), "No space left on device");
    pc::map_drive(0, nullptr);
    unsetenv("MORVANE_JOURNAL");
    pc::JournalScan scan;
    std::string error;
    ASSERT_TRUE(pc::read_journal(pc::journal_path(journals, path), scan, error)) << error;
    ASSERT_EQ(scan.records.size(), 1u);
    EXPECT_EQ(scan.records[0].outcome, pc::WriteOutcome::failed);
    EXPECT_EQ(scan.records[0].status, pc::status_write_fault);
}

TEST_F(NbdDiscTest, MissingQemuNbdNamesThePackage) {
    std::string flat = dir.file("volume.img");
    test::write_bytes(flat, test::mkfs_image(dir, 1440));
    std::string path = convert(flat, "qcow2");
    std::string saved = std::getenv("PATH");
    setenv("PATH", dir.file("empty").c_str(), 1);
    std::string error;
    EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(path), error), nullptr);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(error.find("qemu-utils"), std::string::npos) << error;
}

}  // namespace
