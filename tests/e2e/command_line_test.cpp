// The real binary's command line: help, version and usage errors answer
// before the terminal is taken; images named as arguments become drives
// next to the environment's; the switch and the key file keep their forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/demo_copy.h"
#include "editor/key_input.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Environment = test::TmuxSession::Environment;

// A scratch folder the editor runs in: two floppy copies, the hard-disc
// demo (only read), a key file under a plain name and one under the
// default name, both binding "go to next sector" to Space.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-command-line-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const fs::path demo = MORVANE_DEMO_DIR;
        fs::copy_file(demo / "floppy144.img", folder_ / "f144.img");
        fs::copy_file(demo / "floppy360.img", folder_ / "f360.img");
        fs::copy_file(demo / "harddisc.img", folder_ / "hd.img");
        std::string keys = "MRV-QX";
        for (int n = 0; n < editor_command_count; ++n)
            keys += static_cast<char>(n == cmd_next_sector ? ' ' : default_key_table[n]);
        for (const char* name : {"space.keys", "KEYS.MRV"})
            std::ofstream(folder_ / name, std::ios::binary) << keys;
        // A floppy container smaller than a sector, its first track damaged.
        std::ofstream(folder_ / "tiny.imd", std::ios::binary)
            << std::string("IMD 1.18: tiny\x1a\x00\x00\x05\x00\x09", 20);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The binary in the folder with `arguments`, every drive variable unset
    // but those of `environment`.
    std::string command(const std::string& arguments, const Environment& environment) const {
        std::string line = "cd " + folder_.string() + " && exec env";
        for (char letter = 'A'; letter <= 'P'; ++letter)
            line += std::string(" -u MORVANE_") + letter;
        for (const auto& [name, value] : environment) line += " " + name + "=" + value;
        return line + " " + MORVANE_BINARY + " " + arguments;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
};

// The row-6 end of the boot sector's volume label in the ASCII pane:
// "FLOPPY", "360" or "DISC" tells which image a letter holds.
std::string label_tail(const test::TmuxSession& tmux) {
    return tmux.row(6).substr(55, 6);
}

// Ends that come before the terminal: what goes to which stream, and the
// exit status. No terminal is attached, so a run that went on to take it
// would fail differently.
TEST_F(CommandLine, AnswersAndUsageErrorsComeBeforeTheTerminal) {
    const std::string seventeen = [] {
        std::string images;
        for (int i = 0; i < 17; ++i) images += " f360.img";
        return images;
    }();
    struct Case {
        std::string arguments;
        Environment environment;
        int status;
        const char* output;  // the start of standard output ("" for none)
        const char* errors;  // the start of standard error ("" for none)
    } cases[] = {
        {"--help",
         {},
         0,
         "usage: morvane [-V] [KEYFILE | !] [IMAGE...] [--bad-sectors FILE]\n",
         ""},
        {"-h", {}, 0, "usage: morvane [-V] [KEYFILE | !] [IMAGE...] [--bad-sectors FILE]\n", ""},
        {"-V f144.img --help", {}, 0, "usage: morvane", ""},
        {"--version", {}, 0, "morvane 0.", ""},
        {"--bogus", {}, 2, "", "morvane: unknown option --bogus\nusage: morvane"},
        {"f144.img --bogus", {{"MORVANE_B", "f360.img"}}, 2, "", "morvane: unknown option"},
        {"", {}, 2, "", "morvane: no drive is mapped.\n"},
        {"hd.img@2", {}, 2, "", "morvane: drive A (hd.img@2): hd.img "},
        {"f144.img", {{"MORVANE_A", "gone.img"}}, 2, "", "morvane: drive A (MORVANE_A=gone.img)"},
        {seventeen, {}, 2, "", "morvane: f360.img: no drive letter is left (A to P)\n"},
        // A missing image is named, whatever its place; so is a folder.
        {"nonexist.img",
         {},
         2,
         "",
         "morvane: drive A (nonexist.img): cannot open nonexist.img: No such file or directory\n"},
        {"f144.img flopy.img",
         {},
         2,
         "",
         "morvane: drive B (flopy.img): cannot open flopy.img: No such file or directory\n"},
        {". f144.img", {}, 2, "", "morvane: . is a directory, not a disc image or key file\n"},
        // A container smaller than a sector is an image, refused with its reason.
        {"tiny.imd", {}, 2, "", "morvane: drive A (tiny.imd): tiny.imd cannot be read as a imd"},
        {"--report", {}, 2, "", "morvane: --report needs one IMAGE\nusage: morvane"},
        {"f144.img --bad-sectors", {}, 2, "", "morvane: --bad-sectors needs a file\n"},
        {"f144.img --bad-sectors gone.map", {}, 2, "", "morvane: --bad-sectors gone.map: cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const test::CommandRun run = test::run_command("(" + command(c.arguments, c.environment) +
                                                       " >out 2>err </dev/null)");
        EXPECT_EQ(run.status, c.status);
        const std::string out = read("out"), err = read("err");
        EXPECT_EQ(out.rfind(c.output, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.errors, 0), 0u) << err;
        EXPECT_EQ(out.empty(), *c.output == '\0') << out;
        EXPECT_EQ(err.empty(), *c.errors == '\0') << err;
    }
}

// On a real terminal a usage error writes its text and nothing else: no
// escape sequence, so the screen was never taken.
TEST_F(CommandLine, UsageErrorDrawsNothing) {
    // The status goes through a file: tmux can lose the status of a pane
    // that ends this fast.
    const std::string status = (folder_ / "status").string();
    test::TmuxSession tmux("sleep 0.5; (" + command("f144.img --bogus", {}) + "); echo $? >" +
                           status);
    ASSERT_TRUE(tmux.started());
    tmux.start_output_capture();
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) { return read("status") == "2\n"; }));
    const std::string output = tmux.output();
    EXPECT_NE(output.find("morvane: unknown option --bogus"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
}

// Which letter each image takes, and whether the key file was read: the
// editor runs, the letter shows the image's label, the next letter has no
// disc, and Space steps a sector only under the key file.
TEST_F(CommandLine, ImagesKeyFilesAndSwitchTogether) {
    struct Case {
        std::string arguments;
        Environment environment;
        char letter;        // shows `label`
        const char* label;  // the end of its volume label
        char empty;         // a letter with no disc
        bool keys_loaded;
    } cases[] = {
        {"f144.img", {}, 'A', "FLOPPY", 'B', false},
        {"-V f360.img", {{"MORVANE_A", "f144.img"}}, 'B', "360", 'C', false},
        {"f144.img f360.img", {}, 'B', "360", 'C', false},
        {"f144.img f360.img", {{"MORVANE_B", "hd.img"}}, 'C', "360", 'D', false},
        {"f360.img /v", {}, 'A', "360", 'B', false},
        {"hd.img@1", {}, 'A', "DISC", 'B', false},
        {"ro:f144.img", {}, 'A', "FLOPPY", 'B', false},
        {"space.keys f360.img", {}, 'A', "360", 'B', true},
        {"f360.img keys.mrv", {}, 'A', "360", 'B', true},  // KEYS.MRV found by its upper case
        // The forms without images, as before.
        {"-V", {{"MORVANE_A", "f144.img"}}, 'A', "FLOPPY", 'B', false},
        {"space.keys", {{"MORVANE_C", "f360.img"}}, 'C', "360", 'D', true},
        {"! -V", {{"MORVANE_A", "f144.img"}}, 'A', "FLOPPY", 'B', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TmuxSession tmux(command(c.arguments, c.environment));
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:", 10s));
        tmux.send_text(std::string(1, c.letter));
        ASSERT_TRUE(tmux.wait_for_text(std::string("Drive: ") + c.letter + "  Side: 0", 30s));
        EXPECT_EQ(label_tail(tmux).rfind(c.label, 0), 0u) << label_tail(tmux);
        EXPECT_EQ(tmux.screen().find("key definition file"), std::string::npos);
        tmux.send_text(" ");
        EXPECT_EQ(tmux.wait_for_text("Sector: 02", c.keys_loaded ? 5000ms : 600ms), c.keys_loaded);
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
        tmux.send_text(std::string(1, c.empty));
        EXPECT_TRUE(tmux.wait_for_text("Disc error - unrecognised format/no disc"));
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_end(10s));
        EXPECT_EQ(tmux.exit_status(), 0);
    }
    EXPECT_EQ(test::read_file(folder_ / "f144.img"),
              test::read_file(fs::path(MORVANE_DEMO_DIR) / "floppy144.img"));
}

// A key file without its magic is refused by name, not mapped as a drive.
TEST_F(CommandLine, DamagedKeyFileIsRefusedNotMapped) {
    std::string damaged = read("space.keys");
    damaged[0] = 'X';
    std::ofstream(folder_ / "damaged.keys", std::ios::binary) << damaged;
    test::TmuxSession tmux(command("damaged.keys f360.img", {}));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("DAMAGED.KEYS is not a valid key definition file", 10s))
        << tmux.screen();
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0", 30s));
    EXPECT_EQ(label_tail(tmux).rfind("360", 0), 0u) << label_tail(tmux);
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end(10s));
}

// A name that opens nothing keeps its old meaning: the key file the editor
// asks about again; and an image mapped with ro: refuses the write.
TEST_F(CommandLine, MissingNameIsAKeyFileAndReadOnlyImageRefusesWrites) {
    test::TmuxSession tmux(command("missing.mrv ro:f144.img", {}));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Cannot open MISSING.MRV key definition file.", 10s));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A  Side: 0", 30s));
    tmux.send_text("41");
    tmux.send_key("M-w");
    ASSERT_TRUE(tmux.wait_for_text("Press Y to write"));
    tmux.send_text("Y");
    EXPECT_TRUE(tmux.wait_for_text("Disc write error"));
    tmux.send_key("Escape");
    tmux.send_key("Escape");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_end(10s));
    EXPECT_EQ(test::read_file(folder_ / "f144.img"),
              test::read_file(fs::path(MORVANE_DEMO_DIR) / "floppy144.img"));
}

}  // namespace
