// The disc services over drives: the DOS route by logical sector and the
// diskette BIOS by head, track and sector, on flat images, partitions of a
// hard-disc image and read-only drives, with the status words they give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/drive_mapping.h"
#include "media/host_files.h"
#include "media/partition_table.h"
#include "pc/pc.h"
#include "support/scenario.h"

namespace {

using pc::Registers;

// Exercises the emulated disc interrupts by filling registers, calling the service and comparing
// the carry flag, AX and the bytes moved. Small helpers hide the register layout of the DOS and
// BIOS calls, and a fixture gives each test a fresh Scenario, a temporary directory and a buffer.
// Drives must be mapped before a transfer; BIOS transfers also depend on the parameter table
// installed last. The tests go from whole images to partitions inside one file, whose derived
// fixture builds the hard-disc image first.
struct Transfer {
    bool carry;
    uint16_t ax;
};

// Moves one sector: AX carries the drive, 0 for A, CX the count and DX the logical sector. DX has
// 16 bits, so sectors from 65536 up need the packet form.
Transfer dos_transfer(bool write, int letter, uint16_t sector, uint8_t* buffer) {
    Registers r;
    r.ax = static_cast<uint16_t>(letter);
    r.cx = 1;
    r.dx = sector;
    r.pointer = buffer;
    (write ? pc::int26_absolute_write : pc::int25_absolute_read)(r);
    return {r.carry, r.ax};
}

// AH is the function, 02h to read or 03h to write, and AL the count of one sector. Track and
// sector share CX, head and drive share DX, so each has to fit in 8 bits; a sector number such as
// C5h takes up its byte whole.
Transfer bios_transfer(bool write, int drive, int head, int track, int sector, uint8_t* buffer) {
    Registers r;
    r.ax = write ? 0x0301 : 0x0201;
    r.cx = static_cast<uint16_t>(track << 8 | sector);
    r.dx = static_cast<uint16_t>(head << 8 | drive);
    r.pointer = buffer;
    pc::int13_disk(r);
    return {r.carry, r.ax};
}

// Function 0Dh in AH is the DOS disc reset, after which the sector size is taken from the boot
// sector again.
void dos_disc_reset() {
    Registers r;
    r.ax = 0x0D00;
    pc::int21_dos(r);
}

// A parameter table with the geometry the BIOS is to use, put in vector 1Eh.
struct Geometry {
    uint8_t bytes[pc::parameter_table_size];
    Geometry(int size_code, int first, int last, int heads) {
        std::memcpy(bytes, pc::bios_parameter_table(), sizeof bytes);
        bytes[3] = static_cast<uint8_t>(size_code);
        bytes[4] = static_cast<uint8_t>(last);
        bytes[11] = static_cast<uint8_t>(first);
        bytes[12] = static_cast<uint8_t>(heads);
        // Function 25h in AH sets the vector named in AL, here 1Eh. It is given the address of
        // this object's own array, so keep the object alive for as long as BIOS transfers are made
        // with it.
        Registers r;
        r.ax = 0x251E;
        r.pointer = bytes;
        pc::int21_dos(r);
    }
};

// Every byte of a sector-sized block holds its sector's index.
std::vector<uint8_t> numbered_image(size_t sectors, size_t size) {
    std::vector<uint8_t> image(sectors * size);
    // The index wraps at 256: sector 300 holds 44, and so does sector 65836.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / size);
    return image;
}

std::vector<uint8_t> bytes_at(const std::vector<uint8_t>& image, size_t offset, size_t length) {
    return {image.begin() + static_cast<long>(offset),
            image.begin() + static_cast<long>(offset + length)};
}

class DiscServicesTest : public ::testing::Test {
  protected:
    test::Scenario s;
    test::TempDir dir;
    uint8_t buffer[4096] = {};
};

TEST_F(DiscServicesTest, DosRouteReadsAndWritesAFlatImageFile) {
    std::string path = dir.file("floppy.img");
    test::write_bytes(path, test::mkfs_image(dir, 1440));
    std::vector<uint8_t> before = test::read_bytes(path);
    s.map_image_file(0, path);

    Transfer boot = dos_transfer(false, 0, 0, buffer);
    EXPECT_FALSE(boot.carry);
    EXPECT_EQ(boot.ax, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), bytes_at(before, 0, 512));

    std::memset(buffer, 0xA5, 512);
    // Sector 2879 is the last of 1,440 KB in 512-byte sectors. The file is compared before and
    // after to show that the 2,879 sectors in front of it are unchanged.
    EXPECT_EQ(dos_transfer(true, 0, 2879, buffer).ax, 0);
    std::vector<uint8_t> after = test::read_bytes(path);
    EXPECT_EQ(bytes_at(after, 2879 * 512, 512), std::vector<uint8_t>(512, 0xA5));
    EXPECT_EQ(bytes_at(after, 0, 2879 * 512), bytes_at(before, 0, 2879 * 512));

    // Past the end: refused, and the image is not extended.
    Transfer past = dos_transfer(true, 0, 2880, buffer);
    EXPECT_TRUE(past.carry);
    EXPECT_EQ(past.ax, 0x0408);
    EXPECT_EQ(test::read_bytes(path), after);
}

// The large-volume form: CX = FFFFh and a packet with a 32-bit first sector.
TEST_F(DiscServicesTest, DosPacketFormReachesSectorsPastFFFFh) {
    // More than 65,536 sectors, so that a first sector cut to 16 bits would hit another existing
    // one: 65836 would become 300.
    const uint32_t sectors = 70000;
    std::vector<uint8_t> image = numbered_image(sectors, 512);
    image[0x0B] = 0x00;  // the volume's sector size field: 512
    image[0x0C] = 0x02;
    // Sector 65836 is told from sector 300, its 16-bit wrap, by its first bytes.
    std::memcpy(image.data() + (65536 + 300) * 512, "HIGH", 4);
    std::string path = dir.file("large.img");
    test::write_bytes(path, image);
    s.map_image_file(0, path);
    // In this form the pointer leads to the packet, and the packet holds the first sector, the
    // count and the address of the buffer.
    auto packet_transfer = [](bool write, pc::DiskIoPacket* packet) {
        Registers r;
        r.cx = 0xFFFF;
        r.pointer = packet;
        (write ? pc::int26_absolute_write : pc::int25_absolute_read)(r);
        return Transfer{r.carry, r.ax};
    };
    pc::DiskIoPacket read{65536 + 300, 2, buffer};
    EXPECT_EQ(packet_transfer(false, &read).ax, 0);
    EXPECT_EQ(bytes_at({buffer, buffer + 1024}, 0, 1024),
              bytes_at(image, (65536 + 300) * 512, 1024));

    std::memset(buffer, 0x5A, 512);
    pc::DiskIoPacket last{sectors - 1, 1, buffer};
    EXPECT_EQ(packet_transfer(true, &last).ax, 0);
    std::vector<uint8_t> after = test::read_bytes(path);
    EXPECT_EQ(bytes_at(after, (sectors - 1) * 512, 512), std::vector<uint8_t>(512, 0x5A));
    EXPECT_EQ(bytes_at(after, 0, (sectors - 1) * 512), bytes_at(image, 0, (sectors - 1) * 512));

    pc::DiskIoPacket past{sectors, 1, buffer};
    EXPECT_EQ(packet_transfer(true, &past).ax, 0x0408);
    EXPECT_EQ(packet_transfer(false, nullptr).ax, 0x010C);

    // Sectors laid out by another size than the volume's: more than one is
    // refused with nothing written to the buffer, one is read.
    std::memset(buffer, 0x5A, 1024);
    // The fourth field is the sector size the caller laid its buffer out by. With 128 the second
    // sector would be expected at byte 128 but belongs at 512 by the volume's size, hence the
    // refusal. A single sector has no such conflict and arrives with the volume's full 512 bytes,
    // so the buffer must have room for them.
    pc::DiskIoPacket smaller{300, 2, buffer, 128};
    EXPECT_EQ(packet_transfer(false, &smaller).ax, 0x010C);
    EXPECT_EQ(bytes_at({buffer, buffer + 1024}, 0, 1024), std::vector<uint8_t>(1024, 0x5A));
    pc::DiskIoPacket one{300, 1, buffer, 128};
    EXPECT_EQ(packet_transfer(false, &one).ax, 0);
    EXPECT_EQ(bytes_at({buffer, buffer + 512}, 0, 512), bytes_at(image, 300 * 512, 512));
    EXPECT_EQ(test::read_bytes(path).size(), image.size());
}

// The high byte of the answer is the disc status and the low byte the DOS error code: 0408h is
// sector not found in both. A write-protected drive gives 0300h, whose low byte is 0, so success
// has to be judged by the carry or the whole word, not by AL.
TEST_F(DiscServicesTest, DosRouteStatusWords) {
    // Sector 0 of this image is all zeros, so its size field is 0 and 512 is assumed, which the
    // offsets of the faults count on.
    test::MemoryDrive& faulty = s.map_memory_drive(0, numbered_image(64, 512));
    faulty.fail_reads(5 * 512, 512, pc::status_crc_error);
    faulty.fail_writes(6 * 512, 512, pc::status_write_fault);
    s.map_memory_drive(1, numbered_image(64, 512), true);
    struct Case {
        bool write;
        int letter;
        uint16_t sector;
        uint16_t ax;
    };
    const Case cases[] = {
        {false, 0, 4, 0x0000},  {false, 0, 5, 0x100C}, {true, 0, 6, 0xCC0C},
        {false, 0, 64, 0x0408}, {true, 1, 3, 0x0300},  {false, 1, 3, 0x0000},
        {false, 2, 0, 0x8002},  {true, 15, 0, 0x8002}, {false, 16, 0, 0x8002},
    };
    for (const Case& c : cases) {
        Transfer t = dos_transfer(c.write, c.letter, c.sector, buffer);
        EXPECT_EQ(t.ax, c.ax) << c.write << " " << c.letter << " " << c.sector;
        EXPECT_EQ(t.carry, c.ax != 0) << c.letter << " " << c.sector;
    }
}

// A read of many sectors is one drive transfer when they all read; when one
// fails, the sectors before it are delivered and its status is the answer,
// as sector by sector.
TEST_F(DiscServicesTest, DosReadOfManySectors) {
    const std::vector<uint8_t> image = numbered_image(64, 512);
    test::MemoryDrive& drive = s.map_memory_drive(0, image);
    drive.fail_reads(10 * 512, 512, pc::status_crc_error);
    dos_transfer(false, 0, 0, buffer);  // the sector size is read from the boot sector once
    struct Case {
        uint32_t first;
        uint16_t count;
        uint16_t ax;
        uint32_t delivered;  // sectors in the buffer as the image holds them
        int drive_reads;
    };
    // A run that fails as one transfer is repeated sector by sector. From 6 that is one read for
    // the run, then 6, 7, 8, 9 and 10: 6 reads, 4 sectors delivered. From 60 the try at 64, past
    // the end, counts as a read as well.
    const Case cases[] = {
        {0, 8, 0x0000, 8, 1},
        {6, 8, 0x100C, 4, 1 + 5},   // 6 to 9 read, 10 fails
        {60, 8, 0x0408, 4, 1 + 5},  // 60 to 63 read, 64 is past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.first);
        // EEh is no sector index of this 64-sector image, so a sector that was not delivered can't
        // pass for one.
        std::vector<uint8_t> run(8 * 512, 0xEE);
        pc::DiskIoPacket packet{c.first, c.count, run.data()};
        Registers r;
        r.cx = 0xFFFF;
        r.pointer = &packet;
        const int before = drive.reads();
        pc::int25_absolute_read(r);
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(r.carry, c.ax != 0);
        EXPECT_EQ(drive.reads() - before, c.drive_reads);
        EXPECT_EQ(bytes_at(run, 0, c.delivered * 512),
                  bytes_at(image, c.first * 512, c.delivered * 512));
    }
}

TEST_F(DiscServicesTest, DosSectorSizeComesFromTheBootSector) {
    struct Case {
        uint16_t field;
        size_t size;
    };
    // The powers of two from 128 to 4,096 are used as they stand; 8192, 3000 and 0 are not
    // accepted as sizes and give 512.
    const Case cases[] = {{128, 128},   {256, 256},  {512, 512},  {1024, 1024}, {2048, 2048},
                          {4096, 4096}, {8192, 512}, {3000, 512}, {0, 512}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image = numbered_image(16, c.size);
        image[0x0B] = static_cast<uint8_t>(c.field);
        image[0x0C] = static_cast<uint8_t>(c.field >> 8);
        // Mapping a new drive is enough to have the size read afresh; no disc reset is needed
        // between the cases.
        s.map_memory_drive(0, image);
        EXPECT_EQ(dos_transfer(false, 0, 3, buffer).ax, 0) << c.field;
        EXPECT_EQ(buffer[0], 3) << c.field;
        EXPECT_EQ(buffer[c.size - 1], 3) << c.field;
    }
}

TEST_F(DiscServicesTest, DosSectorSizeIsReadAgainAfterResetOrBootSectorWrite) {
    std::vector<uint8_t> image = numbered_image(32, 256);
    image[0x0B] = 0x00;
    image[0x0C] = 0x01;  // 256
    test::MemoryDrive& drive = s.map_memory_drive(0, image);
    dos_transfer(false, 0, 2, buffer);
    EXPECT_EQ(buffer[0], 2);

    // Changed behind the PC's back: seen only after a disc reset.
    drive.bytes()[0x0C] = 0x02;  // 512
    // Sector 2 still starts at byte 2 * 256 = 512, since the size read earlier stays in use until
    // the reset.
    dos_transfer(false, 0, 2, buffer);
    EXPECT_EQ(buffer[0], 2);
    dos_disc_reset();
    dos_transfer(false, 0, 2, buffer);
    EXPECT_EQ(buffer[0], 4);  // 512-byte sector 2 starts in 256-byte block 4

    // Written through the PC: seen at once.
    dos_transfer(false, 0, 0, buffer);
    buffer[0x0C] = 0x04;  // 1024
    EXPECT_EQ(dos_transfer(true, 0, 0, buffer).ax, 0);
    dos_transfer(false, 0, 2, buffer);
    // By 1,024 bytes sector 2 starts at byte 2,048, which is 256-byte block 8.
    EXPECT_EQ(buffer[0], 8);
}

TEST_F(DiscServicesTest, BiosRouteAddressesByTheParameterTable) {
    struct Case {
        int size_code, first, last, heads;
        int head, track, sector;
        uint16_t ax;
        size_t offset;  // of the sector read, when it succeeds
    };
    // The offset is ((track * heads + head) * sectors a track + sector - first) * size, with last
    // - first + 1 sectors a track. For C1h to C9h that is 9, so track 0, head 1, sector C5h lies
    // at (1 * 9 + 4) * 512 = 6,656. Success is 0001h: status 0 in AH and one sector in AL.
    const Case cases[] = {
        // 256-byte sectors numbered 0 to 15, one side.
        {1, 0, 15, 1, 0, 3, 0, 0x0001, (3 * 16 + 0) * 256},
        {1, 0, 15, 1, 0, 39, 15, 0x0001, (39 * 16 + 15) * 256},
        {1, 0, 15, 1, 0, 3, 16, 0x0400, 0},  // beyond the last sector
        {1, 0, 15, 1, 1, 3, 0, 0x0400, 0},   // no second side
        {1, 0, 15, 1, 0, 40, 0, 0x0400, 0},  // past the end of the image
        // 1024-byte sectors 1 to 5, two sides.
        {3, 1, 5, 2, 1, 2, 5, 0x0001, ((2 * 2 + 1) * 5 + 4) * 1024},
        {3, 1, 5, 2, 0, 0, 0, 0x0400, 0},  // below the first sector
        // Sectors numbered from C1h.
        {2, 0xC1, 0xC9, 2, 1, 0, 0xC5, 0x0001, ((0 * 2 + 1) * 9 + 4) * 512},
        // 4,096-byte sectors 1 to 2, one side.
        {5, 1, 2, 1, 0, 3, 2, 0x0001, (3 * 2 + 1) * 4096},
        {6, 1, 9, 2, 0, 0, 1, 0x0100, 0},  // no such size code
    };
    std::vector<uint8_t> image(40 * 16 * 256);
    // The i / 256 term makes neighbouring 256-byte blocks differ: block 0 starts with 0, block 1
    // with 1. The pattern repeats after 256 blocks.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
    s.map_memory_drive(0, image);
    for (const Case& c : cases) {
        Geometry g(c.size_code, c.first, c.last, c.heads);
        std::memset(buffer, 0, sizeof buffer);
        Transfer t = bios_transfer(false, 0, c.head, c.track, c.sector, buffer);
        EXPECT_EQ(t.ax, c.ax) << c.track << "/" << c.head << "/" << c.sector;
        // AL is 1 after a good read, so the carry is compared with AH alone and not with the whole
        // word as on the DOS route.
        EXPECT_EQ(t.carry, c.ax >> 8 != 0);
        if (c.ax != 0x0001) continue;
        size_t size = size_t{128} << c.size_code;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), bytes_at(image, c.offset, size))
            << c.track << "/" << c.head << "/" << c.sector;
    }
}

TEST_F(DiscServicesTest, BiosRouteWritesAndItsFailures) {
    std::string path = dir.file("raw.img");
    test::write_bytes(path, numbered_image(40 * 16, 256));
    s.map_image_file(0, path);
    s.map_memory_drive(1, numbered_image(40 * 16, 256), true);
    // Not used by name: its constructor installs the table that the transfers below go by,
    // 256-byte sectors 0 to 15 on one side.
    Geometry g(1, 0, 15, 1);

    std::memset(buffer, 0x5A, 256);
    EXPECT_EQ(bios_transfer(true, 0, 0, 39, 15, buffer).ax, 0x0001);
    std::vector<uint8_t> written = test::read_bytes(path);
    EXPECT_EQ(bytes_at(written, (39 * 16 + 15) * 256, 256), std::vector<uint8_t>(256, 0x5A));

    struct Case {
        int drive, head, track, sector;
        uint16_t ax;
    };
    // Track 40 would start at byte 40 * 16 * 256 = 163,840, exactly the length of the file.
    const Case failures[] = {
        {0, 0, 40, 0, 0x0400},    // past the end: refused, not extended
        {1, 0, 0, 0, 0x0300},     // read-only
        {2, 0, 0, 0, 0x8000},     // no drive
        {0x80, 0, 0, 0, 0x0100},  // no fixed discs
    };
    for (const Case& c : failures) {
        Transfer t = bios_transfer(true, c.drive, c.head, c.track, c.sector, buffer);
        EXPECT_TRUE(t.carry) << c.drive;
        EXPECT_EQ(t.ax, c.ax) << c.drive;
    }
    EXPECT_EQ(test::read_bytes(path), written);
}

// A hard-disc image: a master boot record, a non-FAT partition, then a FAT16
// and a FAT12 partition made by mkfs.fat.
class PartitionTest : public DiscServicesTest {
  protected:
    // Sector 0 holds the table, 63 sectors follow for the non-FAT partition, then come the two
    // volumes back to back. Starts and counts are in sectors: FAT16 begins at 64 and its 4,096 KB
    // are 8,192 sectors, so FAT12 begins at 8256. The volumes are appended in that order to agree
    // with the entries.
    void SetUp() override {
        fat16 = test::mkfs_image(dir, 4096, "-F 16 -s 1");
        fat12 = test::mkfs_image(dir, 1440);
        std::vector<uint8_t> image(64 * 512);
        struct Entry {
            uint8_t type;
            uint32_t start, count;
        };
        const uint32_t fat16_start = 64, fat12_start = fat16_start + uint32_t(fat16.size() / 512);
        const Entry entries[] = {{0x83, 1, 63},
                                 {0x06, fat16_start, uint32_t(fat16.size() / 512)},
                                 {0x01, fat12_start, uint32_t(fat12.size() / 512)}};
        for (int i = 0; i < 3; ++i) {
            // The table begins at 1BEh with 16 bytes an entry: the type at 4, start and count at 8
            // and 12, lowest byte first. The start 8256 = 2040h is stored as 40 20 00 00.
            uint8_t* e = image.data() + 0x1BE + 16 * i;
            e[4] = entries[i].type;
            for (int b = 0; b < 4; ++b) {
                e[8 + b] = static_cast<uint8_t>(entries[i].start >> (8 * b));
                e[12 + b] = static_cast<uint8_t>(entries[i].count >> (8 * b));
            }
        }
        image[510] = 0x55;
        image[511] = 0xAA;
        image.insert(image.end(), fat16.begin(), fat16.end());
        image.insert(image.end(), fat12.begin(), fat12.end());
        path = dir.file("hd.img");
        test::write_bytes(path, image);
    }
    std::vector<uint8_t> fat16, fat12;
    std::string path;
};

TEST_F(PartitionTest, EachFatPartitionIsADrive) {
    // Without a number the mapping takes the first FAT partition, here 2, passing over the type
    // 83h entry. @ picks a partition by number, and ro: in front makes the drive read-only.
    s.map_image_file(2, path);
    s.map_image_file(3, path + "@3");
    s.map_image_file(4, "ro:" + path + "@2");
    struct Case {
        int letter;
        const std::vector<uint8_t>* volume;
    };
    const Case cases[] = {{2, &fat16}, {3, &fat12}, {4, &fat16}};
    for (const Case& c : cases) {
        EXPECT_EQ(dos_transfer(false, c.letter, 0, buffer).ax, 0) << c.letter;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), bytes_at(*c.volume, 0, 512))
            << c.letter;
        size_t last = c.volume->size() / 512 - 1;
        EXPECT_EQ(dos_transfer(false, c.letter, static_cast<uint16_t>(last), buffer).ax, 0);
        // For the FAT16 drives this sector exists in the file, as the first of the FAT12 volume,
        // and still has to be refused.
        EXPECT_EQ(dos_transfer(false, c.letter, static_cast<uint16_t>(last + 1), buffer).ax, 0x0408)
            << "a partition ends where its entry says";
    }
    std::vector<uint8_t> before = test::read_bytes(path);
    std::memset(buffer, 0xEE, 512);
    EXPECT_EQ(dos_transfer(true, 4, 1, buffer).ax, 0x0300);
    EXPECT_EQ(dos_transfer(true, 3, 1, buffer).ax, 0x0000);
    std::vector<uint8_t> after = test::read_bytes(path);
    size_t fat12_offset = 64 * 512 + fat16.size();
    EXPECT_EQ(bytes_at(after, fat12_offset + 512, 512), std::vector<uint8_t>(512, 0xEE));
    // Takes in the refused write through drive 4 too, since the FAT16 volume lies in front of the
    // FAT12 one.
    EXPECT_EQ(bytes_at(after, 0, fat12_offset + 512), bytes_at(before, 0, fat12_offset + 512));
}

TEST_F(PartitionTest, MappingsThatCannotBeOpened) {
    std::string flat = dir.file("flat.img");
    test::write_bytes(flat, fat12);
    std::string empty = dir.file("empty.img");
    test::write_bytes(empty, {});
    // An extended partition at sector 1 whose one logical drive has no sectors.
    std::vector<uint8_t> zero_sized(12 * 512);
    for (const size_t record : {size_t{0}, size_t{512}}) {
        zero_sized[record + 510] = 0x55;
        zero_sized[record + 511] = 0xAA;
    }
    // Type 05h is an extended partition, here 10 sectors from sector 1 on. The record in that
    // sector has an entry of type 06h whose count bytes stay 0. Logical drives are numbered from
    // 5, so it is reached as @5.
    zero_sized[0x1BE + 4] = 0x05;
    zero_sized[0x1BE + 8] = 1;
    zero_sized[0x1BE + 12] = 10;
    zero_sized[512 + 0x1BE + 4] = 0x06;
    zero_sized[512 + 0x1BE + 8] = 1;
    std::string no_sectors = dir.file("no-sectors.img");
    test::write_bytes(no_sectors, zero_sized);
    struct Case {
        std::string mapping;
        std::string error;
    };
    const Case cases[] = {
        {path + "@1", "partition 1 is not a FAT partition: type 83h (Linux)"},
        {path + "@4", "partition 4 is an unused entry"},
        {no_sectors + "@5", "partition 5 has no sectors"},
        {path + "@5", "has no partition 5"},
        {path + "@0", "counted from 1"},
        {flat + "@1", "has no partition table"},
        {dir.file("missing.img"), "No such file or directory"},
        {empty, "is empty"},
        {dir.file(""), "is a directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(c.mapping), error), nullptr) << c.mapping;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.mapping << ": " << error;
    }
}

TEST_F(PartitionTest, BootSectorsAreNotTakenForPartitionTables) {
    // mkfs.fat --mbr=y writes a partition table into the boot sector itself.
    std::vector<uint8_t> with_table = test::mkfs_image(dir, 1440, "--mbr=y");
    // The signature alone can't decide: this boot sector ends in 55h AAh and holds a partition
    // table, yet it must be taken for the start of a volume.
    ASSERT_EQ(with_table[510], 0x55);
    EXPECT_FALSE(pc::is_master_boot_record(with_table.data()));
    EXPECT_FALSE(pc::is_master_boot_record(fat12.data()));
    EXPECT_TRUE(pc::is_master_boot_record(test::read_bytes(path).data()));
    std::string flat = dir.file("flat.img");
    test::write_bytes(flat, with_table);
    s.map_image_file(0, flat);
    EXPECT_EQ(dos_transfer(false, 0, 0, buffer).ax, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 512), bytes_at(with_table, 0, 512));
}

TEST_F(PartitionTest, DriveKnowsItsFile) {
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(path + "@3"), error);
    ASSERT_NE(drive, nullptr) << error;
    struct stat mine, other;
    ASSERT_EQ(stat(path.c_str(), &mine), 0);
    std::string flat = dir.file("other.img");
    test::write_bytes(flat, fat12);
    ASSERT_EQ(stat(flat.c_str(), &other), 0);
    // Files are told apart by device and inode number: other.img holds the same bytes as the
    // partition and is still a different file.
    EXPECT_TRUE(drive->same_file(mine.st_dev, mine.st_ino));
    EXPECT_FALSE(drive->same_file(other.st_dev, other.st_ino));
    EXPECT_FALSE(drive->read_only());
    EXPECT_EQ(drive->size(), fat12.size());
}

}  // namespace
