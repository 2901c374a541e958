// Describing a disc of non-DOS format by hand: the option selector, the
// decimal questions, and the dialog offered by the drive loop.
#include "app/raw_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/key_input.h"
#include "pc/pc.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "support/disc_builder.h"
#include "support/scenario.h"

namespace {

constexpr uint8_t up = 0x48, down = 0x50;  // scan codes of the default bindings
constexpr const char* sides[] = {" Single ", " Double "};
constexpr const char* sizes[] = {" 256 ", " 512 ", " 1024 "};

std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

TEST(SelectOption, ScreenAndBarWrapping) {
    test::Scenario s;
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.row(0), padded("Please select number of sides:"));
         EXPECT_EQ(t.row(1), padded("Use [Up-Arrow] and [Down-Arrow] to move between options"));
         EXPECT_EQ(t.row(2), padded("Select by pressing [Return]"));
         EXPECT_EQ(t.row(4), padded(" Single "));
         EXPECT_EQ(t.row(6), padded(" Double "));
         EXPECT_EQ(t.attribute(4, 0), 0x79);
         EXPECT_EQ(t.attribute(4, 7), 0x79);
         EXPECT_EQ(t.attribute(4, 8), 0x1F);
     })
        .extended(up)
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.attribute(4, 0), 0x1F);
            EXPECT_EQ(t.attribute(6, 0), 0x79);
        })
        .key(0x0D);
    int16_t chosen = -1;
    ASSERT_EQ(s.run_code([&] {
        screen_attribute = 0x1F;
        chosen = select_option("number of sides", sides, 2);
    }),
              0);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(s.screen(), std::string(24, '\n'));  // cleared after the choice
}

struct SelectCase {
    const char* name;
    std::vector<uint8_t> scan_codes;  // extended keys before Return (0 = the key 'x')
    int16_t chosen;
};

TEST(SelectOption, KeysThatMoveAndKeysThatDoNot) {
    const SelectCase cases[] = {
        {"Return at once", {}, 0},
        {"down twice wraps", {down, down, down}, 0},
        {"down twice", {down, down}, 2},
        {"up once wraps", {up}, 2},
        // PgDn, F1 (help) and an unbound key neither move nor select.
        {"other commands and help", {0x51, 0x3B, 0, down}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        for (uint8_t code : c.scan_codes) {
            if (code == 0) {
                s.key('x');
            } else {
                s.extended(code);
            }
        }
        s.key(0x0D);
        int16_t chosen = -1;
        ASSERT_EQ(s.run_code([&] { chosen = select_option("size", sizes, 3); }), 0);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// A key file may bind Return to a command; Return still selects.
TEST(SelectOption, ReturnSelectsWhateverItIsBoundTo) {
    test::Scenario s;
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.row(1), padded("Use u and [Return] to move between options"));
     })
        .key('u')
        .key(0x0D);
    int16_t chosen = -1;
    ASSERT_EQ(s.run_code([&] {
        key_table[cmd_cursor_up] = 'u';
        key_table[cmd_cursor_down] = 0x0D;
        key_table[cmd_next_sector] = 0x0D;
        chosen = select_option("number of sides", sides, 2);
    }),
              0);
    EXPECT_EQ(chosen, 1);
}

struct DialogCase {
    const char* name;
    std::vector<uint8_t> side_keys, size_keys;  // scan codes before each Return
    std::vector<std::string> lines;             // tracks, first sector, sectors
    uint16_t raw_format, max_side, bytes_per_sector, max_track, first_sector, sectors_per_track;
};

// Fields that an early end does not reach keep their start values (track
// geometry of the 360 KB disc set before the dialog).
const DialogCase dialog_cases[] = {
    {"80/1/9", {}, {down}, {"80", "1", "9"}, 1, 0, 512, 79, 1, 9},
    {"40/0/16, double, 1024", {up}, {down, down}, {"40", "0", "16"}, 1, 1, 1024, 39, 0, 15},
    {"128 above the 256 the bar starts on", {}, {up}, {"77", "1", "26"}, 1, 0, 128, 76, 1, 26},
    {"no tracks", {}, {}, {""}, 0, 0, 256, 0, 1, 9},
    {"0 tracks", {}, {}, {"0"}, 0, 0, 256, 0, 1, 9},
    {"no first sector", {}, {}, {"40", ""}, 0, 0, 256, 39, 0, 9},
    {"0 sectors", {}, {}, {"40", "#0", "0", "0"}, 0, 0, 256, 39, 0, 0},
    {"too long a line", {}, {}, {std::string(81, '1'), "5", "1", "8"}, 1, 0, 256, 4, 1, 8},
    {"65535 is bad", {}, {}, {"65535", "#3", "-1", "+1", " 1", "2", "1", "1"}, 1, 0, 256, 1, 1, 1},
};

TEST(RawFormatDialog, AnswersAndEarlyEnds) {
    for (const auto& c : dialog_cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        for (uint8_t code : c.side_keys) s.extended(code);
        s.key(0x0D);
        for (uint8_t code : c.size_keys) s.extended(code);
        s.key(0x0D);
        for (const auto& line : c.lines) s.line(line);
        ASSERT_EQ(s.run_code([] {
            disc.geometry.max_side = 1;
            disc.geometry.bytes_per_sector = 512;
            disc.geometry.max_track = 39;
            disc.geometry.first_sector = 1;
            disc.geometry.sectors_per_track = 9;
            raw_format_dialog();
        }),
                  0);
        EXPECT_EQ(disc.status.raw_format, c.raw_format);
        EXPECT_EQ(disc.geometry.max_side, c.max_side);
        EXPECT_EQ(disc.geometry.bytes_per_sector, c.bytes_per_sector);
        EXPECT_EQ(disc.geometry.max_track, c.max_track);
        EXPECT_EQ(disc.geometry.first_sector, c.first_sector);
        EXPECT_EQ(disc.geometry.sectors_per_track, c.sectors_per_track);
    }
}

// The message covers the echoed line on the question's row; the new answer
// is typed after it.
TEST(RawFormatDialog, BadNumberOnTheQuestionsRow) {
    test::Scenario s;
    s.key(0x0D).key(0x0D).line("1a").line("80").line("1a").line("1").line("9");
    ASSERT_EQ(s.run_code([] { raw_format_dialog(); }), 0);
    EXPECT_EQ(s.row(1), padded("Number of tracks: 1a is a bad number! Please try again: 80"));
    EXPECT_EQ(s.row(2), padded("First sector: 1a is a bad number! Please try again: 1"));
    EXPECT_EQ(s.row(3), padded("Physical sectors per track: 9"));
    EXPECT_EQ(disc.status.raw_format, 1);
}

TEST(RawFormatDialog, OfferedAfterRefusal) {
    struct OfferCase {
        uint8_t answer;
        int16_t result;
        uint8_t typed_ahead = 0;  // waiting before the question: dropped
        bool pasted = false;      // the answer pasted: no answer, the next key is
    };
    for (const OfferCase& c : {OfferCase{'n', 0}, OfferCase{0x0D, 0}, OfferCase{'y', 1},
                               OfferCase{'n', 0, 'y'}, OfferCase{'y', 0, 0, true}}) {
        test::Scenario s;
        if (c.pasted) s.paste(std::string(1, static_cast<char>(c.answer)));
        s.key(c.pasted ? 'n' : c.answer).key(0x0D).key(0x0D).line("40").line("0").line("16");
        int16_t result = -1;
        s.run_code([&] {
            if (c.typed_ahead != 0) pc::push_key(0, c.typed_ahead);
            result = offer_raw_format_dialog();
        });
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_EQ(disc.status.raw_format, c.result);
    }
}

// 40 tracks, one side, 16 sectors of 256 bytes numbered from 0, no boot
// sector: each sector starts with its logical number and is filled with E6h.
std::vector<uint8_t> non_dos_image() {
    std::vector<uint8_t> image(40 * 16 * 256, 0xE6);
    for (size_t l = 0; l < 40 * 16; ++l) {
        image[l * 256] = static_cast<uint8_t>(l);
        image[l * 256 + 1] = static_cast<uint8_t>(l >> 8);
    }
    return image;
}

// The drive loop refuses the disc, offers the dialog, and then edits the
// disc by head, track and sector through the described geometry.
TEST(RawFormatDialog, DescribedDiscIsEditedByPosition) {
    test::Scenario s;
    const std::vector<uint8_t> original = non_dos_image();
    test::MemoryDrive& drive = s.map_memory_drive(0, original);
    s.keys("A")
        .checkpoint([](test::Scenario& t) {
            EXPECT_NE(t.screen().find("Disc error - unrecognised format/no disc"),
                      std::string::npos);
        })
        .key('y')
        .key(0x0D)
        .key(0x0D)
        .line("40")
        .line("0")
        .line("16")
        .checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.text(1, 0, 42), "Drive: A  Side: 0  Track: 000  Sector: 00 ");
            EXPECT_EQ(t.text(3, 0, 14), "0000  00 00 E6");
            EXPECT_EQ(t.text(18, 0, 14), "00F0  E6 E6 E6");
            EXPECT_EQ(t.row(19), std::string(80, ' '));
        });
    for (int i = 0; i < 17; ++i) s.extended(0x51);  // PgDn across the track's end
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.text(1, 0, 42), "Drive: A  Side: 0  Track: 001  Sector: 01 ");
         EXPECT_EQ(t.text(3, 0, 14), "0000  11 00 E6");
     })
        .keys("AB")
        .extended(0x11)  // Alt-W
        .key('Y')
        .key(0x1B)
        .key(0x0D);
    EXPECT_NE(s.run({}), test::Scenario::script_ran_out);
    std::vector<uint8_t> expected = original;
    expected[17 * 256] = 0xAB;
    EXPECT_TRUE(drive.bytes() == expected);
}

// A described format stays with its drive: a FAT floppy chosen next is
// recognised from its own boot sector, and the described drive chosen again
// is edited as described, without the question.
TEST(RawFormatDialog, DescribedFormatStaysWithItsDrive) {
    test::Scenario s;
    s.map_memory_drive(0, non_dos_image());
    s.map_memory_drive(2, test::DiscBuilder::floppy_360().build());
    s.keys("A").key('y').key(0x0D).key(0x0D).line("40").line("0").line("16").key(0x1B);
    s.keys("C").checkpoint([](test::Scenario& t) {
        EXPECT_EQ(t.text(1, 0, 41), "Drive: C  Side: 0  Track: 000  Sector: 01");
        EXPECT_EQ(disc.geometry.bytes_per_sector, 512);
        EXPECT_EQ(disc.status.dos_format, 1);
    });
    s.key(0x1B).keys("A").checkpoint([](test::Scenario& t) {
        EXPECT_EQ(t.text(1, 0, 42), "Drive: A  Side: 0  Track: 000  Sector: 00 ");
        EXPECT_EQ(disc.geometry.bytes_per_sector, 256);
        EXPECT_EQ(t.screen().find("Describe the format"), std::string::npos);
    });
    s.key(0x1B).key(0x0D);
    EXPECT_EQ(s.run({}), 0);
}

}  // namespace
