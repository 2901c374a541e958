// The map page's keys on the demo floppy, opened from the boot sector: at
// the whole-volume scale (two clusters a cell, after 17 cells of the system
// area) each key sequence leaves the cursor on a known cell, and Return goes
// to that cell's first sector; Esc and a right click go back to the sector
// on show; the marks follow the FAT copy in use; without memory for the
// marks the page tells so and does nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "support/disc_builder.h"
#include "support/scenario.h"

namespace test {
namespace {

constexpr uint8_t code_alt_o = 0x98, code_down = 0xD0, code_right = 0xCD, code_left = 0xCB,
                  code_up = 0xC8, code_end = 0xCF, code_home = 0xC7, code_pgdn = 0xD1;

std::string demo_floppy() {
    return std::string(MORVANE_DEMO_DIR) + "/floppy144.img";
}

TEST(MapPage, KeysMoveTheCursorAndReturnGoesToTheCellsFirstSector) {
    struct Case {
        const char* name;
        std::string keys;  // KeyCodes
        const char* scale;
        const char* cell;
        const char* logical;  // the logical sector after Return
    };
    const std::string down{static_cast<char>(code_down)}, right{static_cast<char>(code_right)};
    const Case cases[] = {
        {"no key", "", "1 cell = 2 clusters", "sectors 0000-0001: boot sector, FAT 1", "0000"},
        // Cell 80: cluster 2 + 63 * 2 = 128 (80h) on sector 33 + 126 (9Fh).
        {"Down", down, "1 cell = 2 clusters", "clusters 0080-0081: 2 free", "009F"},
        {"Left and Up stop at the first cell",
         std::string{static_cast<char>(code_left), static_cast<char>(code_up)},
         "1 cell = 2 clusters", "sectors 0000-0001: boot sector, FAT 1", "0000"},
        // The last cluster, B20h, alone in the last cell, on the last sector.
        {"End", std::string{static_cast<char>(code_end)}, "1 cell = 2 clusters",
         "cluster 0B20: 1 free", "0B3F"},
        {"PgDn stops at the last cell", std::string{static_cast<char>(code_pgdn)},
         "1 cell = 2 clusters", "cluster 0B20: 1 free", "0B3F"},
        {"End, Home", std::string{static_cast<char>(code_end), static_cast<char>(code_home)},
         "1 cell = 2 clusters", "sectors 0000-0001: boot sector, FAT 1", "0000"},
        // Sector 33 (21h), the first cluster, keeps its cell through the zoom.
        {"+ then the data area", std::string(17, static_cast<char>(code_right)) + "+",
         "1 cell = 1 cluster", "cluster 0002: README.TXT", "0021"},
        {"+ + - - is back at the whole volume", right + "++--", "1 cell = 2 clusters",
         "sectors 0002-0003: FAT 1", "0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_image_file(0, demo_floppy(), true);
        s.key('A').key_code(code_alt_o);
        for (char k : c.keys) s.key_code(static_cast<uint8_t>(k));
        s.checkpoint([&](Scenario& t) {
             EXPECT_EQ(t.text(24, 0, 20).substr(0, std::string(c.scale).size()), c.scale);
             EXPECT_EQ(t.text(23, 0, 80).substr(0, std::string(c.cell).size()), c.cell);
         })
            .key(0x0D)
            .checkpoint([&](Scenario& t) {
                EXPECT_EQ(t.text(0, 0, 25), "MS-DOS DISC SECTOR EDITOR");
                EXPECT_EQ(t.text(1, 59, 4), c.logical) << t.row(1);
            });
        EXPECT_EQ(s.run({}), Scenario::script_ran_out);
        EXPECT_EQ(s.script_left(), 0u);
    }
}

// At one cell a cluster the last of 36 rows shows at the foot of the page;
// back at the whole volume (19 rows) the page starts at the first cell again.
TEST(MapPage, ZoomingOutFillsThePageFromTheFirstCell) {
    Scenario s;
    s.map_image_file(0, demo_floppy(), true);
    s.key('A')
        .key_code(code_alt_o)
        .key('+')
        .key_code(code_end)
        .checkpoint([](Scenario& t) {
            EXPECT_EQ(t.text(20, 0, 1), ".");  // cell 2879, the last, on the last row
            EXPECT_EQ(t.hardware_cursor().row, 20);
            EXPECT_EQ(t.hardware_cursor().column, 79);
        })
        .key('-')
        .checkpoint([](Scenario& t) {
            EXPECT_EQ(t.text(1, 0, 1), "B");
            EXPECT_EQ(t.text(23, 0, 20), "cluster 0B20: 1 free");
            EXPECT_EQ(t.hardware_cursor().row, 1 + 1440 / 80);
            EXPECT_EQ(t.hardware_cursor().column, 1440 % 80);
        });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
}

TEST(MapPage, EscAndARightClickGoBackToTheSectorOnShow) {
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "right click" : "Esc");
        Scenario s;
        s.map_image_file(0, demo_floppy(), true);
        s.key('A').key_code(code_pgdn).key_code(code_alt_o).key_code(code_down);
        if (click)
            s.click(1, 10, 10);
        else
            s.key(0x1B);
        s.checkpoint([](Scenario& t) {
            EXPECT_EQ(t.text(0, 0, 25), "MS-DOS DISC SECTOR EDITOR");
            EXPECT_EQ(t.text(1, 43, 20), "Logical sector: 0001");
            EXPECT_EQ(t.text(21, 0, 20), std::string(20, ' '));  // nothing of the map left
        });
        EXPECT_EQ(s.run({}), Scenario::script_ran_out);
        EXPECT_EQ(s.script_left(), 0u);
    }
}

TEST(MapPage, TheMarksFollowTheFatCopyInUse) {
    constexpr uint8_t code_alt_a = 0x9E;
    std::vector<uint8_t> image = DiscBuilder::floppy_1440().file("A.TXT", text("a"), {10}).build();
    // Cluster 12 marked bad in FAT 1 only (its 12-bit entry at 512 + 18).
    image[512 + 18] = 0xF7;
    image[512 + 19] = static_cast<uint8_t>((image[512 + 19] & 0xF0) | 0x0F);
    Scenario s;
    s.map_memory_drive(0, image);
    // Two clusters a cell after the 17 cells of the system area: clusters
    // 10-11 on row 1, column 21, and 12-13 beside them.
    s.key('A')
        .key_code(code_alt_o)
        .checkpoint([](Scenario& t) {
            EXPECT_EQ(t.text(1, 21, 2), "#X");
            EXPECT_EQ(t.text(0, 53, 14), std::string(14, ' '));
        })
        .key(0x1B)
        .key_code(code_alt_a)
        .key_code(code_alt_o)
        .checkpoint([](Scenario& t) {
            EXPECT_EQ(t.text(1, 21, 2), "#.");
            EXPECT_EQ(t.text(0, 53, 14), "  FAT 2 in use");
        });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
}

TEST(MapPage, WithoutMemoryForTheMarksItTellsSoAndStays) {
    Scenario s;
    s.map_image_file(0, demo_floppy(), true);
    s.key('A')
        .checkpoint([](Scenario&) { fail_allocations_after(0); })
        .key_code(code_alt_o)
        .checkpoint([](Scenario& t) {
            EXPECT_NE(t.screen().find("Out of memory!"), std::string::npos) << t.screen();
        })
        .key(0x0D)
        .checkpoint([](Scenario& t) {
            fail_allocations_after(-1);
            EXPECT_EQ(t.text(0, 0, 25), "MS-DOS DISC SECTOR EDITOR");
            EXPECT_EQ(t.text(1, 43, 20), "Logical sector: 0000");
        });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
}

}  // namespace
}  // namespace test
