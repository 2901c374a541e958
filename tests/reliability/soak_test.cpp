// Long random sessions: 100,000 keys and mouse presses from a fixed seed,
// every command among them, on a copy of each demo floppy, and shorter ones
// on damaged discs. The program must never crash or hang, and the disc may
// change only where a write followed a Y typed at the confirmation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "reliability_fixture.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

namespace fs = std::filesystem;

struct Event {
    enum Kind { key, extended, click } kind;
    uint8_t code;  // character or scan code
    int button, column, row;
};

// Scan codes of the commands and help keys the built-in KeyTable binds, and
// keys that reach the editor as data.
constexpr uint8_t command_scans[] = {
    scan::alt_s, scan::alt_t, scan::alt_l, scan::alt_f, scan::alt_g, scan::alt_n,
    scan::alt_w, scan::alt_p, scan::alt_c, scan::alt_r, scan::alt_m, scan::alt_e,
    scan::alt_u, scan::alt_q, scan::f1,    scan::alt_h, scan::home,  scan::end,
};
constexpr uint8_t movement_scans[] = {scan::left,    scan::right,     scan::up,     scan::down,
                                      scan::page_up, scan::page_down, scan::insert, scan::del};
constexpr char command_characters[] = {'>', '<', '?', key_ctrl_f, '\t', key_escape};
constexpr char data_characters[] = "0123456789abcdefABCDEF #.SCXQxq";

// Returns, Backspaces and Y are common so prompts end soon and writes happen;
// a write command is followed by Y half of the time.
std::vector<Event> random_session(uint32_t seed, size_t event_count) {
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % n); };
    std::vector<Event> events;
    events.reserve(event_count);
    auto pick = [&](const auto& table) { return table[below(sizeof table / sizeof table[0])]; };
    while (events.size() < event_count) {
        const int roll = below(1000);
        if (roll < 250) {
            // Twice in a row now and then: an empty answer ends a number prompt.
            events.push_back({Event::key, key_return, 0, 0, 0});
            if (below(3) == 0) events.push_back({Event::key, key_return, 0, 0, 0});
        } else if (roll < 270) {
            events.push_back({Event::key, '\b', 0, 0, 0});
        } else if (roll < 290) {
            events.push_back({Event::key, static_cast<uint8_t>(below(2) ? 'Y' : 'y'), 0, 0, 0});
        } else if (roll < 480) {
            const uint8_t c =
                static_cast<uint8_t>(data_characters[below(sizeof data_characters - 1)]);
            events.push_back({Event::key, c, 0, 0, 0});
        } else if (roll < 500) {
            events.push_back({Event::key, static_cast<uint8_t>(1 + below(0x7F)), 0, 0, 0});
        } else if (roll < 780) {
            events.push_back({Event::extended, pick(movement_scans), 0, 0, 0});
        } else if (roll < 830) {
            events.push_back({Event::click, 0, below(2), below(80), below(25)});
        } else if (roll < 850) {
            events.push_back({Event::extended, static_cast<uint8_t>(1 + below(0x7F)), 0, 0, 0});
        } else if (roll < 900) {
            uint8_t c = static_cast<uint8_t>(pick(command_characters));
            // Finishing the edit is rare: the session stays in the editor.
            if (c == key_escape && below(4) != 0) c = '>';
            events.push_back({Event::key, c, 0, 0, 0});
        } else {
            const uint8_t code = pick(command_scans);
            events.push_back({Event::extended, code, 0, 0, 0});
            if ((code == scan::alt_w || code == scan::alt_p) && below(2) == 0)
                events.push_back({Event::key, 'Y', 0, 0, 0});
        }
    }
    return events;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct SoakDisc {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    size_t events;
    size_t least_writes;  // writes the session should get confirmed and done
};

void PrintTo(const SoakDisc& disc, std::ostream* out) {
    *out << disc.name;
}

std::function<std::vector<uint8_t>()> demo(const char* file) {
    return [file] { return read_bytes(fs::path(MORVANE_DEMO_DIR) / file); };
}

DiscBuilder damaged_tree() {
    return DiscBuilder::floppy_360()
        .file("README.TXT", text("read me"), {2})
        .file("NOTES.TXT", std::vector<uint8_t>(2000, 'n'), {3, 4})
        .directory("DOCS\\OLD")
        .fat_entry(4, 3)   // NOTES.TXT loops
        .fat_entry(2, 3);  // README.TXT runs into it
}

std::vector<uint8_t> small_sectors() {
    DiscLayout l;
    l.bytes_per_sector = 128;
    l.sectors_per_track = 26;
    l.heads = 1;
    l.total_sectors = 2002;
    l.sectors_per_fat = 24;
    l.root_entries = 64;
    return DiscBuilder(l).file("A.TXT", text("one")).directory("D\\E").build();
}

const SoakDisc soak_discs[] = {
    {"floppy144", demo("floppy144.img"), 100000, 50},
    {"floppy360", demo("floppy360.img"), 100000, 50},
    {"LoopsAndCrossLinks", [] { return damaged_tree().build(); }, 20000, 5},
    // Most pastes aim past the end of the image and fail, reported.
    {"ShortImage", [] { return damaged_tree().image_size(30 * 512).build(); }, 20000, 0},
    // Reads past the image fail, each one reported: hardly a write gets through.
    {"WideGeometry",
     [] { return damaged_tree().boot_word(0x18, 0xFFFF).boot_word(0x1A, 0xFFFF).build(); }, 20000,
     0},
    {"Sectors128", small_sectors, 20000, 5},
};

class Soak : public ::testing::TestWithParam<SoakDisc> {};

TEST_P(Soak, RandomSessionChangesOnlyConfirmedSectors) {
    // Build-a-file writes its output files into the working directory.
    const test::ScratchDirectory scratch("soak", test::ScratchDirectory::work_inside);
    setenv("COMSPEC", "/bin/true", 1);
    const std::vector<uint8_t> original = GetParam().image();
    ASSERT_FALSE(original.empty());

    Scenario s;
    const std::vector<Event> events = random_session(20240611, GetParam().events);
    // A write is confirmed when the event the program took last is a Y.
    auto after_y = [&s, &events] {
        const size_t taken = events.size() - s.script_left();
        if (taken == 0) return false;
        const Event& e = events[taken - 1];
        return e.kind == Event::key && (e.code == 'Y' || e.code == 'y');
    };
    auto drive = std::make_unique<RecordingDrive>(original, after_y);
    RecordingDrive& recorded = *drive;
    pc::map_drive(0, std::move(drive));
    for (const Event& e : events) {
        if (e.kind == Event::key) s.key(e.code);
        if (e.kind == Event::extended) s.extended(e.code);
        if (e.kind == Event::click) s.click(e.button, e.column, e.row);
    }

    // The session starts on drive A; whenever the program ends (Return at the
    // drive prompt, or an interrupt typed into a console line) it starts again.
    int starts = 0;
    while (s.script_left() > 0) {
        const int status = s.run({});
        if (status == Scenario::script_ran_out) break;
        ASSERT_TRUE(status == 0 || status == 1) << "exit status " << status;
        ++starts;
    }
    EXPECT_EQ(s.script_left(), 0u);

    const std::vector<uint8_t>& now = recorded.memory().bytes();
    ASSERT_EQ(now.size(), original.size());
    std::vector<bool> written(now.size(), false);
    for (const RecordingDrive::Write& w : recorded.writes()) {
        EXPECT_TRUE(w.allowed) << "write at byte " << w.offset << " without a Y";
        for (size_t i = 0; i < w.length && w.offset + i < now.size(); ++i)
            written[w.offset + i] = true;
    }
    size_t changed = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == original[i]) continue;
        ++changed;
        ASSERT_TRUE(written[i]) << "byte " << i << " changed without a confirmed write";
    }
    EXPECT_GE(recorded.writes().size(), GetParam().least_writes) << "too few writes confirmed";
    RecordProperty("writes", static_cast<int>(recorded.writes().size()));
    RecordProperty("starts", starts);
    RecordProperty("bytes_changed", static_cast<int>(changed));
}

INSTANTIATE_TEST_SUITE_P(Discs, Soak, ::testing::ValuesIn(soak_discs),
                         [](const ::testing::TestParamInfo<SoakDisc>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace test
