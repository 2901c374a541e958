// The real binary in tmux: two dumps of one floppy (made with mkfs.fat and
// mcopy, one changed with mtools and python) compared sector by sector and
// checked against cmp -l; and the last write undone and redone without
// leaving the editor, checked with cmp, a sector changed since refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/demo_copy.h"
#include "support/host_command.h"
#include "support/scratch_directory.h"
#include "support/tmux_session.h"

namespace {

using test::DemoCopy;
using test::read_file;

constexpr uint32_t sector_size = 512;

struct Difference {
    unsigned count = 0;
    unsigned first = 0;
};

// What cmp -l says: per differing sector, how many bytes and the first.
std::map<unsigned, Difference> cmp_differences(const std::string& a, const std::string& b) {
    std::istringstream lines(test::command_output("cmp -l '" + a + "' '" + b + "'"));
    std::map<unsigned, Difference> sectors;
    unsigned long byte = 0;
    std::string old_value, new_value;
    while (lines >> byte >> old_value >> new_value) {
        Difference& d = sectors[static_cast<unsigned>((byte - 1) / sector_size)];
        if (d.count++ == 0) d.first = static_cast<unsigned>((byte - 1) % sector_size);
    }
    return sectors;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

unsigned shown_logical_sector(const test::TmuxSession& tmux) {
    const std::string row = tmux.row(1);
    const size_t at = row.find("Logical sector: ");
    return at == std::string::npos ? ~0u : std::stoul(row.substr(at + 16, 4), nullptr, 16);
}

void open_drive_a(test::TmuxSession& tmux) {
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
}

// A floppy with a few files, and a second dump of it with a file added by
// mcopy and bytes changed in place by python (a run inside one sector, one
// byte in others, on both sides of the scan's 64-sector runs from sector 1,
// and the last sector of the disc).
class TwoDumps : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string script =
            "cd '" + folder.path() +
            "' && export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -n PAIR a.img 1440 >/dev/null && "
            "seq 1 900 > LETTER.TXT && seq 5000 5400 > NOTES.TXT && mmd -i a.img ::DOCS && "
            "mcopy -i a.img LETTER.TXT ::DOCS/LETTER.TXT && mcopy -i a.img NOTES.TXT ::NOTES.TXT "
            "&& cp a.img b.img && seq 1 50 > ADDED.TXT && mcopy -i b.img ADDED.TXT ::ADDED.TXT && "
            "python3 -c \"f=open('b.img','r+b')\n"
            "for at, data in ((0x4400 + 0x1A3, b'XYZW'), (0x4C05, b'!'), (64 * 512, b'a'),\n"
            "        (65 * 512 + 511, b'b'), (128 * 512 + 9, b'c'),\n"
            "        (193 * 512, b'd'), (1474559, b'E')):\n"
            "    f.seek(at); f.write(data)\"";
        ASSERT_EQ(test::run_command(script).status, 0);
        differences = cmp_differences(a(), b());
        ASSERT_GE(differences.size(), 5u);
    }
    std::string a() const { return folder.file("a.img"); }
    std::string b() const { return folder.file("b.img"); }

    test::ScratchDirectory folder{"compare-dumps"};
    std::map<unsigned, Difference> differences;
};

// Alt-J from sector 0 stops at every sector cmp -l names, in order, with
// row 20 giving cmp's count and first offset and the differing bytes in a
// colour of their own, then says there are no more.
TEST_F(TwoDumps, NextDifferenceStopsWhereCmpFindsDifferences) {
    test::TmuxSession tmux("exec " MORVANE_BINARY " '" + a() + "' '" + b() + "'");
    open_drive_a(tmux);
    tmux.send_key("M-k");
    ASSERT_TRUE(tmux.wait_for_text("Compare with drive"));
    tmux.send_text("B");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));

    unsigned shown = 0;
    for (const auto& [sector, difference] : differences) {
        tmux.send_key("M-j");
        ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
            return shown_logical_sector(tmux) != shown && tmux.row(20).rfind("differs", 0) == 0;
        })) << "no stop at logical sector "
            << hex(sector);
        shown = shown_logical_sector(tmux);
        EXPECT_EQ(shown, sector);
        const std::string expected = "differs from drive B in " + std::to_string(difference.count) +
                                     (difference.count == 1 ? " byte" : " bytes") + " (first at " +
                                     hex(difference.first) + ")";
        EXPECT_EQ(tmux.row(20).substr(0, expected.size()), expected) << "sector " << hex(sector);
        EXPECT_NE(tmux.screen_with_attributes().find("\x1b[41m"), std::string::npos)
            << "differing bytes coloured on sector " << hex(sector);
    }
    tmux.send_key("M-j");
    ASSERT_TRUE(tmux.wait_for_text("No more sectors differ from drive B"));
    tmux.send_key("Enter");
    ASSERT_TRUE(
        tmux.wait_until([&](const std::string&) { return shown_logical_sector(tmux) == shown; }));
}

// A drive of another size is compared over the shorter one, and the editor
// says so; one whose boot sector was lost is compared all the same; a drive
// that is not mapped is refused.
TEST_F(TwoDumps, ShorterDriveBoundsTheComparison) {
    ASSERT_EQ(test::run_command("cd '" + folder.path() +
                                "' && mkfs.fat -C -n SMALL small.img 720 >/dev/null && "
                                "cp a.img wiped.img && dd if=/dev/zero of=wiped.img bs=512 "
                                "count=1 conv=notrunc status=none")
                  .status,
              0);
    test::TmuxSession tmux("exec " MORVANE_BINARY " '" + a() + "' '" + folder.file("small.img") +
                           "' '" + folder.file("wiped.img") + "'");
    open_drive_a(tmux);
    auto compare_with = [&](const char* letter) {
        tmux.send_key("M-k");
        ASSERT_TRUE(tmux.wait_for_text("Compare with drive"));
        tmux.send_text(letter);
        tmux.send_key("Enter");
    };
    compare_with("D");
    ASSERT_TRUE(tmux.wait_for_text("Drive D cannot be read"));
    tmux.send_key("Enter");
    compare_with("C");
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
        return tmux.row(20).rfind("differs from drive C in ", 0) == 0;
    }));
    EXPECT_NE(tmux.row(20).find("(first at 0000)"), std::string::npos) << tmux.row(20);
    compare_with("B");
    EXPECT_TRUE(tmux.wait_for_text("Drive B is shorter: 1440 of 2880 sectors compared"));
}

// Drive A at logical sector 21h of a copy of the demo floppy.
void open_sector_21(test::TmuxSession& tmux) {
    open_drive_a(tmux);
    tmux.send_key("M-l");
    ASSERT_TRUE(tmux.wait_for_text("New logical sector (precede by # for decimal): "));
    tmux.send_text("21");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: 0021"));
}

// Alt-Z or Alt-Y, answered with `answer` at the question naming the sector.
void history_key(test::TmuxSession& tmux, const std::string& key, const std::string& question,
                 const std::string& answer) {
    tmux.send_key(key);
    ASSERT_TRUE(tmux.wait_for_text(question));
    tmux.send_text(answer);
    ASSERT_TRUE(tmux.wait_until(
        [&](const std::string& screen) { return screen.find(question) == std::string::npos; }));
}

bool same_bytes(const std::filesystem::path& a, const std::string& b) {
    return test::run_command("cmp '" + a.string() + "' '" + b + "'").status == 0;
}

TEST(UndoInsideTheEditor, UndoAndRedoTheLastWriteAndRefuseASectorChangedSince) {
    DemoCopy copy("floppy144.img", "undo-inside");
    const std::string original = copy.file("original.img").string();
    const std::string written = copy.file("written.img").string();
    std::filesystem::copy_file(copy.image(), original);
    test::TmuxSession tmux("exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()},
                            {"MORVANE_JOURNAL", copy.file("journals").string()}});
    open_sector_21(tmux);

    tmux.send_key("M-z");
    ASSERT_TRUE(tmux.wait_for_text("There is no write to undo on this drive"));
    tmux.send_key("Enter");

    tmux.send_text("5A");
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector"));
    tmux.send_text("Y");
    ASSERT_TRUE(
        tmux.wait_until([&](const std::string&) { return !same_bytes(copy.image(), original); }));
    std::filesystem::copy_file(copy.image(), written);

    const std::string undo_question = "Press Y to undo the write of logical sector 0021:";
    history_key(tmux, "M-z", undo_question, "N");
    EXPECT_TRUE(same_bytes(copy.image(), written)) << "N undoes nothing";
    history_key(tmux, "M-z", undo_question, "Y");
    ASSERT_TRUE(tmux.wait_for_text("0000  57 65"));  // the sector read again, as it was
    EXPECT_TRUE(same_bytes(copy.image(), original));

    history_key(tmux, "M-y", "Press Y to redo the write of logical sector 0021:", "y");
    ASSERT_TRUE(tmux.wait_for_text("0000  5A 65"));
    EXPECT_TRUE(same_bytes(copy.image(), written));

    // Another program changes the sector: the undo is refused, naming it.
    {
        std::fstream image(copy.image(), std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(0x21 * sector_size + 9);
        image.put('!');
    }
    const test::Bytes changed = read_file(copy.image());
    history_key(tmux, "M-z", undo_question, "Y");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector 0021 was changed since - nothing written"));
    EXPECT_TRUE(read_file(copy.image()) == changed);
    tmux.send_key("Enter");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end());

    const test::CommandRun listed =
        test::run_command("MORVANE_JOURNAL='" + copy.file("journals").string() +
                          "' " MORVANE_UNDO_BINARY " list '" + copy.image().string() + "'");
    EXPECT_NE(listed.output.find("undo of 1"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("redo of 1"), std::string::npos) << listed.output;
}

}  // namespace
