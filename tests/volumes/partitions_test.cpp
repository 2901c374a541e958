// Volumes inside partitioned images: an MBR disc whose extended partition
// holds two logical FAT drives, a GPT disc, and a fixed VHD, all made by the
// host's tools. Each drive lands on the bytes grep finds, a write changes
// that byte and nothing outside the volume, and a partition that is not FAT
// is named in the refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "disc/sector_access.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "reliability/reliability_fixture.h"
#include "state/disc_state.h"
#include "volume_fixture.h"

namespace test {
namespace {

// sfdisk scripts and the volumes mkfs.fat puts in them (start and size in
// sectors, mkfs.fat options, spacer bytes for the test tree).
struct PartitionVolume {
    // The number written after `@` in a drive mapping, and part of the volume's marker text.
    int number;
    // Both count 512-byte sectors and must match the layout's lines. `sectors` must be even, since
    // mkfs.fat is given half of it as its size in 1024-byte blocks.
    uint64_t start, sectors;
    const char* format;
    // With one-sector clusters, 34,000,000 bytes take 66,407 clusters, which is more than 65,535.
    uint64_t spacer;
};

// The type 5 line gives no size, so it runs to the end of the disc and the two lines after it fall
// inside it as logical drives. The gap from 176,128 (45,056 + 131,072) to 178,176 leaves room for
// the second extended boot record.
const char mbr_layout[] =
    "label: dos\n"
    "start=2048, size=40960, type=6\n"
    "start=43008, type=5\n"
    "start=45056, size=131072, type=c\n"
    "start=178176, size=40960, type=1e\n";
// Logical drives are numbered from 5 however many primary slots are in use, so the layout's third
// and fourth lines are partitions 5 and 6.
const PartitionVolume mbr_volumes[] = {{1, 2048, 40960, "-F 16", 1000000},
                                       {5, 45056, 131072, "-F 32 -s 1", 34000000},
                                       {6, 178176, 40960, "-F 16", 1000000}};

const char gpt_layout[] =
    "label: gpt\n"
    "start=2048, size=20480, type=L\n"
    "start=22528, size=81920, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
    "start=104448, size=40960, type=U\n";
// Partition 1 is left out, and so never formatted: it is the Linux one that must be refused.
const PartitionVolume gpt_volumes[] = {{2, 22528, 81920, "-F 32 -s 1", 34000000},
                                       {3, 104448, 40960, "-F 16", 1000000}};

// A marker for each partition keeps a search from matching a neighbour's file. The first letter, p
// (70h), is the byte that edit_partition expects to see replaced.
std::string marker_of(int number) {
    return "partition-" + std::to_string(number) + "-marker";
}

// Makes the partitioned image and formats and fills its volumes.
template <size_t N>
void make_disc(const VolumeFolder& folder, const std::string& image, uint32_t megabytes,
               const char* layout, const PartitionVolume (&volumes)[N]) {
    // The layout is printf's format string inside single quotes, so it must hold no percent sign
    // and no single quote.
    std::string script = "truncate -s " + std::to_string(megabytes) + "M '" + image +
                         "' && printf '" + layout + "' | sfdisk -q '" + image + "'";
    // Three units meet here: --offset takes sectors, mkfs.fat's size is in 1024-byte blocks
    // (40,960 sectors give 20,480), and fill_script gets the start in bytes.
    for (const PartitionVolume& v : volumes)
        script += " && mkfs.fat " + std::string(v.format) + " --offset " + std::to_string(v.start) +
                  " '" + image + "' " + std::to_string(v.sectors / 2) + " >/dev/null 2>&1 && " +
                  fill_script(image, marker_of(v.number), v.start * 512, v.spacer);
    // The steps are joined by &&, so the first that fails sets the status. The assertion returns
    // from this helper and not from the test that called it.
    CommandRun made = folder.shell(script);
    ASSERT_EQ(made.status, 0) << made.output;
}

// Maps `image@number`, goes to SUB\DEEP.TXT, writes 41h over its first
// byte, and checks that exactly that byte of the image changed and that the
// volume is still clean.
void edit_partition(const VolumeFolder& folder, const std::string& image,
                    const PartitionVolume& v) {
    SCOPED_TRACE("partition " + std::to_string(v.number));
    // This offset counts from the start of the image, not of the volume; the checks below depend
    // on that.
    const int64_t offset = grep_offset(folder, image, marker_of(v.number), v.start * 512);
    ASSERT_GT(offset, int64_t(v.start * 512));
    // Taken anew for each partition, so an edit made earlier to another partition of the same
    // image does not show up as a change.
    ASSERT_EQ(folder.shell("cp --sparse=always '" + image + "' before.img").status, 0);
    Scenario s;
    s.map_image_file(0, image + "@" + std::to_string(v.number));
    s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT").checkpoint([&](Scenario& s) {
        // The program counts sectors from the start of the volume, so the partition's start is
        // added back before comparing with the image offset.
        EXPECT_EQ(int64_t{logical_sector_of_position()} * 512 + int64_t(v.start * 512), offset);
        EXPECT_NE(status_text(s).find("Filename: DEEP    .TXT"), std::string::npos)
            << status_text(s);
    });
    s.keys("41").extended(scan::alt_w).key('Y').key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    CommandRun changed =
        folder.shell("cmp -l before.img '" + image + "' | awk '{print $1, $2, $3}'");
    // cmp counts bytes from 1 and prints values in octal: 160 is p (70h), 101 is 41h. A single
    // line of output means no other byte differs, in this volume or outside it.
    EXPECT_EQ(changed.output, std::to_string(offset + 1) + " 160 101\n");
    // The volume is cut out into a file of its own so that fsck.fat finds its boot sector at byte
    // 0.
    CommandRun check =
        folder.shell("dd if='" + image + "' of=volume.img bs=512 skip=" + std::to_string(v.start) +
                     " count=" + std::to_string(v.sectors) +
                     " conv=sparse status=none && fsck.fat -n volume.img");
    EXPECT_EQ(check.status, 0) << check.output;
}

// The problem is looked for anywhere in the message, so the wording around it may change.
void expect_refused(const std::string& mapping, const std::string& problem) {
    std::string error;
    EXPECT_EQ(pc::open_drive(pc::parse_drive_mapping(mapping), error), nullptr) << mapping;
    EXPECT_NE(error.find(problem), std::string::npos) << mapping << ": " << error;
}

TEST(PartitionedDisc, LogicalDrivesAlongTheExtendedChain) {
    VolumeFolder folder;
    const std::string image = folder.file("hd.img");
    make_disc(folder, image, 120, mbr_layout, mbr_volumes);
    for (const PartitionVolume& v : mbr_volumes) edit_partition(folder, image, v);
    // Number 2 is the container of the logical drives and 3 an empty primary slot, while 7 is past
    // the end of the chain: three different messages.
    expect_refused(image + "@2", "partition 2 is not a FAT partition: type 05h (extended)");
    expect_refused(image + "@3", "partition 3 is an unused entry");
    expect_refused(image + "@7", "has no partition 7");
}

TEST(PartitionedDisc, ALoopInTheExtendedChainEnds) {
    VolumeFolder folder;
    const std::string image = folder.file("hd.img");
    make_disc(folder, image, 120, mbr_layout, mbr_volumes);
    // The second extended boot record (before partition 6) is made to link
    // to itself.
    const uint64_t extended = 43008, link_entry = 0x1CE;
    // Links count from the start of the extended partition, not from the record that holds them,
    // so writing this same value into the second record makes it point at itself.
    const uint32_t second = read_le(image, extended * 512 + link_entry + 8);
    ASSERT_NE(second, 0u);
    const uint64_t second_record = (extended + second) * 512;
    write_le(image, second_record + link_entry + 4, 0x05, 1);
    write_le(image, second_record + link_entry + 8, second, 4);
    write_le(image, second_record + link_entry + 12, 1, 4);
    std::string error;
    // Partition 6 is described by the looping record itself, so it is still reached. Asking for 7
    // follows the link and has to end in a refusal.
    EXPECT_NE(pc::open_drive(pc::parse_drive_mapping(image + "@6"), error), nullptr) << error;
    expect_refused(image + "@7", "has no partition 7");
}

TEST(PartitionedDisc, GptEntriesByNumber) {
    VolumeFolder folder;
    const std::string image = folder.file("gpt.img");
    make_disc(folder, image, 80, gpt_layout, gpt_volumes);
    for (const PartitionVolume& v : gpt_volumes) edit_partition(folder, image, v);
    expect_refused(image + "@1", "partition 1 is not a FAT partition: Linux filesystem");
    expect_refused(image + "@4", "partition 4 is an unused entry");
    expect_refused(image + "@200", "has no partition 200");
    // Without a number the first FAT partition is taken.
    std::string error;
    std::unique_ptr<pc::Drive> first = pc::open_drive(pc::parse_drive_mapping(image), error);
    ASSERT_NE(first, nullptr) << error;
    // The three partitions differ in size, so the size alone shows that partition 2 was taken.
    EXPECT_EQ(first->size(), 81920u * 512);
}

// exFAT shares type 07h with NTFS, and GPT basic data with FAT: each opens
// when its first sector is an exFAT boot sector.
TEST(PartitionedDisc, ExfatPartitionsByTheirBootSector) {
    VolumeFolder folder;
    for (const char* label : {"dos", "gpt"}) {
        SCOPED_TRACE(label);
        const std::string image = folder.file(std::string(label) + ".img");
        const std::string type =
            std::string(label) == "dos" ? "7" : "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
        const std::string layout = std::string("label: ") + label +
                                   "\nstart=2048, size=32768, type=" + type +
                                   "\nstart=34816, size=8192, type=" + type + "\n";
        // The 16 MB exFAT image fills the 32,768 sectors of partition 1 exactly, and notrunc keeps
        // the rest of the disc. Partition 2 gets the same type but stays zeros.
        CommandRun made = folder.shell(
            "truncate -s 24M '" + image + "' && printf '" + layout + "' | sfdisk -q '" + image +
            "' && truncate -s 16M x.img && mkfs.exfat x.img >/dev/null && dd if=x.img of='" +
            image + "' bs=512 seek=2048 conv=notrunc status=none");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string error;
        std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(image), error);
        ASSERT_NE(drive, nullptr) << error;
        EXPECT_EQ(drive->size(), 32768u * 512);
        uint8_t name[8];
        // Offset 3 counts from the partition's start: the name follows the boot sector's
        // three-byte jump.
        ASSERT_EQ(drive->read(3, name, sizeof name), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 8), "EXFAT   ");
        expect_refused(image + "@2", std::string(label) == "dos"
                                         ? "partition 2 is not a FAT partition: type 07h"
                                         : "Microsoft basic data without a FAT boot sector");
    }
}

TEST(FixedVhd, ItsFooterIsNeverPartOfTheDrive) {
    VolumeFolder folder;
    const std::string flat = folder.file("flat.img"), vhd = folder.file("disc.vhd");
    CommandRun made = folder.shell("mkfs.fat -C -F 16 flat.img 40000 >/dev/null && " +
                                   fill_script(flat, "vhd-marker") +
                                   " && qemu-img convert -O vpc -o subformat=fixed flat.img "
                                   "disc.vhd && tail -c 512 disc.vhd > footer.bin");
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(folder.shell("head -c 8 footer.bin").output, "conectix");
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(vhd), error);
    ASSERT_NE(drive, nullptr) << error;
    // Measured on the VHD and not on flat.img, so any rounding of the size by qemu-img is allowed
    // for.
    const uint64_t data = std::filesystem::file_size(vhd) - 512;
    EXPECT_EQ(drive->size(), data);
    uint8_t sector[512] = {};
    // `data` is the first byte of the footer, one past the drive's last sector.
    EXPECT_EQ(drive->write(data, sector, sizeof sector), pc::status_sector_not_found);
    drive.reset();
    // A fixed VHD keeps its data from byte 0, so the file offset divided by 512 is the logical
    // sector, with no start to add.
    const int64_t offset = grep_offset(folder, vhd, "vhd-marker");
    Scenario s;
    s.map_image_file(0, vhd);
    s.key('A').key(key_ctrl_f).line("SUB\\DEEP.TXT").checkpoint([offset](Scenario&) {
        EXPECT_EQ(int64_t{logical_sector_of_position()} * 512, offset);
    });
    s.keys("41").extended(scan::alt_w).key('Y').key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    // footer.bin was saved before the edit, so this shows that the session left the footer as it
    // was.
    EXPECT_EQ(folder.shell("tail -c 512 disc.vhd | cmp - footer.bin").status, 0);
    EXPECT_EQ(folder.shell("od -An -tx1 -j " + std::to_string(offset) + " -N 1 disc.vhd").output,
              " 41\n");
    ASSERT_EQ(folder.shell("qemu-img convert -O vpc -o subformat=dynamic flat.img dyn.vhd").status,
              0);
    // A dynamic VHD is no flat image: it is served as an emulator disc.
    error.clear();
    EXPECT_NE(pc::open_drive(pc::parse_drive_mapping(folder.file("dyn.vhd")), error), nullptr)
        << error;
}

}  // namespace
}  // namespace test
