// A disc that fails while the editor runs: reads and writes that start to
// fail (injected faults, a drive that turns read-only, an image file that
// shrinks or cannot be written) are reported with the disc error message,
// the disc is left as it was, and editing goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "reliability_fixture.h"
#include "state/disc_state.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using Image = std::vector<uint8_t>;
constexpr uint64_t sector_bytes = 512;

Image demo_like_disc() {
    return DiscBuilder::floppy_360()
        .file("README.TXT", text("read me"))
        .file("DOCS\\NOTES.TXT", std::vector<uint8_t>(1500, 'n'))
        .build();
}

// The report on the message rows, then a key clears it.
void expect_report(Scenario& s, const std::string& report) {
    s.checkpoint([report](Scenario& s) {
        EXPECT_EQ(s.text(21, 0, static_cast<int>(report.size())), report) << s.screen();
        EXPECT_EQ(s.text(22, 0, 18), "please press a key");
    });
    s.key(key_return).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(21, 0, 10), std::string(10, ' '));
        EXPECT_EQ(s.text(22, 0, 10), std::string(10, ' '));
    });
}

// Editing goes on: the next sector is read and shown.
void expect_editing_goes_on(Scenario& s, const std::string& sector) {
    s.extended(scan::page_down).checkpoint([sector](Scenario& s) {
        EXPECT_EQ(s.text(1, 31, 10), "Sector: " + sector) << s.screen();
        EXPECT_EQ(s.text(3, 0, 6), "0000  ");
    });
}

struct Fault {
    const char* name;
    std::function<void(MemoryDrive&)> inject;  // at the checkpoint, editing sector 1
    std::function<void(Scenario&)> provoke;
    const char* report;
    std::function<void(Scenario&)> after;  // what the next keys show
};

std::function<void(Scenario&)> goes_on_to(const std::string& sector) {
    return [sector](Scenario& s) { expect_editing_goes_on(s, sector); };
}

const Fault faults[] = {
    {"sector turns unreadable",
     [](MemoryDrive& d) { d.fail_reads(1 * sector_bytes, sector_bytes, 0x10); },
     [](Scenario& s) { s.extended(scan::page_down); }, "Disc read error - Data read ECC error",
     goes_on_to("03")},
    {"disc taken out", [](MemoryDrive& d) { d.fail_reads(0, 720 * sector_bytes, 0x80); },
     [](Scenario& s) { s.extended(scan::page_down); }, "Disc read error - Disc timed-out",
     [](Scenario& s) {
         // Every read fails now, and each is reported while the user moves on.
         s.extended(scan::page_down);
         expect_report(s, "Disc read error - Disc timed-out");
         s.checkpoint([](Scenario& s) { EXPECT_EQ(s.text(1, 31, 10), "Sector: 03"); });
     }},
    {"write fault", [](MemoryDrive& d) { d.fail_writes(0, 720 * sector_bytes, 0xCC); },
     [](Scenario& s) { s.keys("41").extended(scan::alt_w).key('Y'); },
     "Disc write error - Write fault on drive", goes_on_to("02")},
    {"disc turns write-protected", [](MemoryDrive& d) { d.set_read_only(true); },
     [](Scenario& s) { s.keys("41").extended(scan::alt_w).key('y'); },
     "Disc write error - Undefined error", goes_on_to("02")},
    {"paste onto a sector that cannot be written",
     [](MemoryDrive& d) { d.fail_writes(100 * sector_bytes, sector_bytes, 0xCC); },
     // Side 0, track 5, sector 2: logical sector 91 is fine, 100 is side 1 track 5 sector 2.
     [](Scenario& s) { s.extended(scan::alt_p).line("1").line("5").line("2").key('Y'); },
     "Disc write error - Write fault on drive", goes_on_to("02")},
};

TEST(Fault, ReportedAndEditingGoesOn) {
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        Scenario s;
        const Image original = demo_like_disc();
        MemoryDrive& drive = s.map_memory_drive(0, original);
        s.key('A').checkpoint([&f, &drive](Scenario&) { f.inject(drive); });
        f.provoke(s);
        expect_report(s, f.report);
        f.after(s);
        s.key(key_escape).key(key_return);
        EXPECT_EQ(s.run({}), 0);
        EXPECT_EQ(s.script_left(), 0u);
        EXPECT_EQ(drive.bytes(), original) << "the disc must be left as it was";
    }
}

// A directory update that cannot read the disc ends the editing of it: the
// drive prompt comes back, and the disc can be chosen again.
TEST(Fault, FailedDirectoryUpdateGoesBackToTheDrivePrompt) {
    Scenario s;
    MemoryDrive& drive = s.map_memory_drive(0, demo_like_disc());
    s.key('A').checkpoint([&drive](Scenario&) {
        drive.fail_reads(5 * sector_bytes, sector_bytes, 0x10);  // the root directory
    });
    s.extended(scan::alt_u);
    expect_report(s, "Disc read error - Data read ECC error");
    s.checkpoint([](Scenario& s) {
        EXPECT_TRUE(screen_shows(s, "Drive name or RETURN to end:")) << s.screen();
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
    });
    s.key('A').checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(21, 0, 37), "Disc read error - Data read ECC error") << s.screen();
    });
    s.key(key_return).checkpoint([](Scenario& s) {
        EXPECT_TRUE(screen_shows(s, "Disc error - unrecognised format/no disc")) << s.screen();
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_EQ(s.script_left(), 0u);
}

class ImageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = scratch_.file("disc.img");
        const Image bytes = demo_like_disc();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    Image file_bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return Image(std::istreambuf_iterator<char>(in), {});
    }

    test::ScratchDirectory scratch_{"fault"};
    fs::path path_;
};

TEST_F(ImageFile, ShrinkingUnderTheEditorGivesSectorNotFound) {
    Scenario s;
    s.map_image_file(0, path_.string());
    s.key('A').checkpoint([this](Scenario&) { fs::resize_file(path_, 20 * sector_bytes); });
    s.extended(scan::alt_l).line("#30");
    expect_report(s, "Disc read error - Sector not found");
    s.extended(scan::alt_l).line("#10").checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(1, 43, 20), "Logical sector: 000A");
        EXPECT_EQ(s.text(21, 0, 10), std::string(10, ' '));
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_EQ(s.script_left(), 0u);
}

TEST_F(ImageFile, FileThatCannotBeWrittenRefusesTheWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "as root every file can be written";
    const Image before = file_bytes();
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Scenario s;
    s.map_image_file(0, path_.string());
    s.key('A').keys("41").extended(scan::alt_w).key('Y');
    expect_report(s, "Disc write error - Undefined error");
    expect_editing_goes_on(s, "02");
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
    EXPECT_EQ(file_bytes(), before);
}

}  // namespace
}  // namespace test
