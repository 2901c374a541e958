// Whole screens of the program on the demo discs against the golden screens
// in tests/screens/: every character and every colour of the sector view, a
// help page, the cluster status, the disc map and a disc described by hand. With
// MORVANE_RECORD_SCREENS set to a folder the screens are written there
// instead (to make the golden files, then read them before committing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scenario.h"

namespace test {
namespace {

// 25 rows of 80 characters, a separator, then 25 rows of the attributes as
// two hexadecimal digits per cell.
std::string screen_with_colours(const Scenario& s) {
    std::string out;
    for (int r = 0; r < 25; ++r) out += s.row(r) + "\n";
    out += "--\n";
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", s.attribute(r, c));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

// The first row at which two screens differ, for the failure message.
std::string first_difference(const std::string& want, const std::string& got) {
    size_t line = 0, at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        if (want[at++] == '\n') ++line;
    const auto row_of = [line](const std::string& text) {
        size_t start = 0;
        for (size_t n = 0; n < line && start != std::string::npos; ++n)
            start = text.find('\n', start) + 1;
        return text.substr(start, text.find('\n', start) - start);
    };
    return "line " + std::to_string(line + 1) + "\n  golden: " + row_of(want) +
           "\n  screen: " + row_of(got);
}

void expect_golden(const Scenario& s, const std::string& name) {
    const std::string got = screen_with_colours(s);
    if (const char* record = std::getenv("MORVANE_RECORD_SCREENS")) {
        std::ofstream(std::string(record) + "/" + name + ".txt", std::ios::binary) << got;
        return;
    }
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/tests/screens/" + name + ".txt",
                     std::ios::binary);
    ASSERT_TRUE(in) << "no golden screen " << name;
    const std::string want(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(want == got) << name << ": " << first_difference(want, got);
}

constexpr uint8_t code_pgdn = 0xD1, code_f1 = 0xBB, code_alt_r = 0x93, code_alt_c = 0xAE;

TEST(GoldenScreens, DosDiscViewsAndHelp) {
    Scenario s;
    s.map_image_file(0, std::string(MORVANE_DEMO_DIR) + "/floppy144.img", true);
    s.keys("A")
        .checkpoint([](Scenario& t) { expect_golden(t, "boot_sector"); })
        .key_code(code_alt_r)
        .checkpoint([](Scenario& t) { expect_golden(t, "root_directory"); })
        .key_code(code_alt_c)
        .line("5")
        .key_code(code_pgdn)
        .checkpoint([](Scenario& t) { expect_golden(t, "cluster_status"); })
        .key_code(code_f1)
        .checkpoint([](Scenario& t) { expect_golden(t, "help_page_1"); })
        .key(0x0D)
        .key(0x0D)
        .checkpoint([](Scenario& t) { expect_golden(t, "help_page_3"); });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
    EXPECT_EQ(s.script_left(), 0u);
}

// The map of the demo floppy from a sector of MANUAL.TXT, whose clusters it
// marks as the file on show; then one cell a cluster, the cursor still on
// that sector's cell.
TEST(GoldenScreens, DiscMap) {
    constexpr uint8_t code_alt_o = 0x98;
    Scenario s;
    s.map_image_file(0, std::string(MORVANE_DEMO_DIR) + "/floppy144.img", true);
    s.keys("A")
        .key_code(code_alt_c)
        .line("5")
        .key_code(code_pgdn)
        .key_code(code_alt_o)
        .checkpoint([](Scenario& t) { expect_golden(t, "disc_map"); })
        .key('+')
        .checkpoint([](Scenario& t) { expect_golden(t, "disc_map_cluster_cells"); });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
    EXPECT_EQ(s.script_left(), 0u);
}

TEST(GoldenScreens, NonDosDiscDescribedByHand) {
    Scenario s;
    s.map_image_file(0, std::string(MORVANE_DEMO_DIR) + "/nondos.img", true);
    s.keys("A")
        .checkpoint([](Scenario& t) { expect_golden(t, "unrecognised_disc"); })
        .key('y')
        .key(0x0D)
        .checkpoint([](Scenario& t) { expect_golden(t, "sector_size_choice"); })
        .key(0x0D)
        .line("40")
        .line("0")
        .line("16")
        .checkpoint([](Scenario& t) { expect_golden(t, "described_disc"); })
        .key_code(code_pgdn)
        .checkpoint([](Scenario& t) { expect_golden(t, "described_disc_next_sector"); });
    EXPECT_EQ(s.run({}), Scenario::script_ran_out);
    EXPECT_EQ(s.script_left(), 0u);
}

}  // namespace
}  // namespace test
