// Naming disc status codes and reporting failed transfers on rows 21 and 22.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "disc/disc_errors.h"
#include "editor/editor_scenario.h"
#include "pc/pc.h"
#include "state/disc_state.h"

namespace test {
namespace {

// Checks how a status word becomes text, first by direct lookups and then through whole editor
// sessions on drives made to fail. A session lines up keys and checkpoints before s.run() is
// called, and each checkpoint looks at the screen as it stands at that point in the key sequence.
// A message stays on its two rows until a key or click dismisses it, after which the session must
// carry on and end with 0.
TEST(DiscStatusName, NamesTheHighByteOfTheStatusWord) {
    struct Case {
        uint16_t status;
        const char* name;
    };
    // Only the high byte selects the name, so 0x0402 reads like 0x0400. Codes without a name of
    // their own fall back to "Undefined error".
    const Case cases[] = {
        {0x0000, "No error"},
        {0x0100, "Invalid request"},
        {0x0200, "Address mark not found"},
        {0x0300, "Undefined error"},
        {0x0400, "Sector not found"},
        {0x0402, "Sector not found"},
        {0x0500, "Reset failed"},
        {0x0600, "Undefined error"},
        {0x0700, "Drive parameter activity failed"},
        {0x0800, "Undefined error"},
        {0x0900, "DMA overrun"},
        {0x0A00, "Bad sector flag detected"},
        {0x0B00, "Undefined error"},
        {0x0E00, "Deleted data mark"},
        {0x1000, "Data read ECC error"},
        {0x1100, "Corrected data read ECC error"},
        {0x2000, "Controller failure"},
        {0x4000, "Seek error"},
        {0x8000, "Disc timed-out"},
        {0xAA00, "Drive not ready"},
        {0xBB00, "Undefined error"},
        {0xCC00, "Write fault on drive"},
        {0xE000, "Status error"},
        {0xFF00, "Undefined error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(disc_status_name(c.status), c.name) << c.status;
}

// Track 1, side 0, sector 1 of a 360 KB floppy (logical sector 18, in the
// data area) cannot be read.
TEST(DiscErrorReport, FailedReadIsReportedAndThePassGoesOn) {
    Scenario s;
    MemoryDrive& drive = s.map_memory_drive(0, floppy_360());
    drive.fail_reads(18 * 512, 512, 0x04);
    // The two extended keys lead to the unreadable sector, as the position line in the next
    // checkpoint confirms.
    s.key('A').extended(scan::del).extended(scan::del).checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(21)), "Disc read error - Sector not found");
        EXPECT_EQ(trimmed(s.row(22)), "please press a key");
        EXPECT_EQ(s.bell_count(), 1);
    });
    // A click dismisses the message as a key would, and the position stays on the sector that
    // failed.
    s.click(0, 0, 24).checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(21)), "");
        EXPECT_EQ(trimmed(s.row(22)), "");
        EXPECT_EQ(s.text(1, 0, 41), "Drive: A  Side: 0  Track: 001  Sector: 01");
        EXPECT_EQ(s.text(3, 0, 4), "0000");
    });
    // The next sector reads normally, so the bell count stays at 1.
    s.extended(scan::page_down).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(1, 31, 10), "Sector: 02");
        EXPECT_EQ(s.bell_count(), 1);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

TEST(DiscErrorReport, FailedWriteIsReportedAndTheEditIsKept) {
    Scenario s;
    // The last argument makes the drive read-only. Its write status, 0x03, has no name, hence the
    // "Undefined error" below.
    s.map_memory_drive(0, floppy_360(), true);
    s.key('A').keys("12").extended(scan::alt_w).key('Y').checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(21)), "Disc write error - Undefined error");
        EXPECT_EQ(trimmed(s.row(22)), "please press a key");
    });
    s.key(' ').checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(21)), "");
        // The typed byte must survive both on screen and in the buffer; rereading the sector after
        // the failure would lose it.
        EXPECT_EQ(s.text(3, 6, 2), "12");
        EXPECT_EQ(sector_buffer[0], 0x12);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

// A drive served by another program (qemu-nbd) that says why its write
// failed: the reason follows the status on the message row.
TEST(DiscErrorReport, WriteFailureReasonFollowsTheStatus) {
    class ServedDrive : public MemoryDrive {
      public:
        using MemoryDrive::MemoryDrive;
        std::string write_failure_reason() const override { return "No space left on device"; }
    };
    Scenario s;
    auto drive = std::make_unique<ServedDrive>(floppy_360());
    // Covers the whole drive, so the write fails whichever sector it goes to. This must be set
    // before the drive is moved away below.
    drive->fail_writes(0, drive->size(), pc::status_write_fault);
    pc::map_drive(0, std::move(drive));
    s.key('A').keys("12").extended(scan::alt_w).key('Y').checkpoint([](Scenario& s) {
        EXPECT_EQ(trimmed(s.row(21)),
                  "Disc write error - Write fault on drive: No space left on "
                  "device");
        EXPECT_EQ(trimmed(s.row(22)), "please press a key");
    });
    s.key(' ').key(key_escape).key(key_return);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
}  // namespace test
