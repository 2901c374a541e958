// morvane-keys: lists to key definition files and back, and a file it wrote
// rebinding the editor's keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/key_input.h"
#include "support/disc_builder.h"
#include "support/host_command.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"

namespace test {
namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// Runs morvane-keys with `arguments`, standard input from `input`.
Result run_keys(const std::string& arguments, const std::string& input = "") {
    const test::ScratchDirectory scratch("keys-in");
    const fs::path in = scratch.file("input");
    std::ofstream(in) << input;
    const Result result =
        run_command(std::string(MORVANE_KEYS_BINARY) + " " + arguments + " < " + in.string());
    return result;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class KeysTool : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return scratch_.file(name); }
    test::ScratchDirectory scratch_{"keys-tool"};
    fs::path directory_{scratch_.path()};
};

// The whole table printed from a written file reads back to the same file.
TEST_F(KeysTool, ListRoundTripsThroughAFile) {
    const std::string list =
        "# comment lines and blanks are skipped\n\n"
        "finish-edit=F10\n"
        "go-to-next-sector = [PgDn]\n"
        "go-to-previous-sector=Ctrl-PgUp\n"
        "select-new-track=0x94\n"
        "Switch-Between-Hexadecimal-And-ASCII=Space\n"
        "move-cursor-left=K\n"
        "go-to-next-track=Del\n";
    ASSERT_EQ(run_keys("write " + path("a.mrv"), list).status, 0);
    const std::string bytes = read_bytes(path("a.mrv"));
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(bytes.substr(0, 6), "MRV-QX");
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_finish_edit]), 0xC4);      // F10
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_previous_sector]), 0x84);  // Ctrl-PgUp
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_switch_pane]), 0x20);      // Space
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_cursor_left]), 'K');
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_next_track]), 0xD3);  // the Del key
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_seek_test]), default_key_table[cmd_seek_test]);

    const Result printed = run_keys("print " + path("a.mrv"));
    ASSERT_EQ(printed.status, 0);
    EXPECT_NE(printed.output.find("finish-edit=F10\n"), std::string::npos);
    EXPECT_NE(printed.output.find("go-to-next-cluster-in-file=>\n"), std::string::npos);
    ASSERT_EQ(run_keys("write " + path("b.mrv"), printed.output).status, 0);
    EXPECT_EQ(read_bytes(path("b.mrv")), bytes);
}

// Codes whose shown name would lead to another code print in hex, so that
// every file survives the trip; a short file's missing commands print with
// their built-in keys, as the editor reads them.
TEST_F(KeysTool, EveryCodeSurvivesTheTrip) {
    std::string bytes = "MRV-QX";
    for (int i = 0; i < editor_command_count; ++i) bytes += static_cast<char>(0x7F + i * 4);
    std::ofstream(path("all.mrv"), std::ios::binary) << bytes;
    const Result printed = run_keys("print " + path("all.mrv"));
    ASSERT_EQ(printed.status, 0);
    ASSERT_EQ(run_keys("write " + path("again.mrv"), printed.output).status, 0);
    EXPECT_EQ(read_bytes(path("again.mrv")), bytes);

    std::ofstream(path("short.mrv"), std::ios::binary) << "MRV-QX" << '\xCB';
    const Result shorter = run_keys("print " + path("short.mrv"));
    EXPECT_NE(shorter.output.find("move-cursor-left=Left-Arrow\n"), std::string::npos);
    EXPECT_NE(shorter.output.find("move-cursor-right=Right-Arrow\n"), std::string::npos);
}

// The FAT-copy switch goes into the file only when the list names it, and
// prints back only from a file that binds it.
TEST_F(KeysTool, LaterCommandOnlyWhenNamed) {
    ASSERT_EQ(run_keys("write " + path("old.mrv"), "finish-edit=F10\n").status, 0);
    EXPECT_EQ(read_bytes(path("old.mrv")).size(), 35u);
    EXPECT_EQ(run_keys("print " + path("old.mrv")).output.find("switch-fat-copy"),
              std::string::npos);

    ASSERT_EQ(run_keys("write " + path("new.mrv"), "switch-fat-copy=Alt-X\n").status, 0);
    const std::string bytes = read_bytes(path("new.mrv"));
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[6 + cmd_switch_fat_copy]), 0xAD);  // Alt-X
    const Result printed = run_keys("print " + path("new.mrv"));
    EXPECT_NE(printed.output.find("perform-seek-test=Alt-Q\nswitch-fat-copy=Alt-X\n"),
              std::string::npos);
    ASSERT_EQ(run_keys("write " + path("again.mrv"), printed.output).status, 0);
    EXPECT_EQ(read_bytes(path("again.mrv")), bytes);
}

TEST_F(KeysTool, RefusesWhatItCannotName) {
    struct Case {
        const char* list;
        const char* message;
    } cases[] = {
        {"finish-editing=F10\n",
         "unknown command \"finish-editing\" (morvane-keys commands lists them)"},
        {"finish-edit=F13\n", "unknown key \"F13\""},
        {"finish-edit F10\n", "expected command-name=KeyName"},
    };
    for (const Case& c : cases) {
        const Result result = run_keys("write " + path("bad.mrv"), c.list);
        EXPECT_NE(result.status, 0) << c.list;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(path("bad.mrv"))) << c.list;
    }
    EXPECT_NE(run_keys("print " + path("missing.mrv")).status, 0);
    std::ofstream(path("wrong.mrv"), std::ios::binary) << "NOT-IT and more bytes";
    EXPECT_NE(run_keys("print " + path("wrong.mrv")).output.find("not a key definition file"),
              std::string::npos);
    EXPECT_EQ(run_keys("").status, 2);
}

// The list of commands names each one once with its built-in key, in a
// form that write takes back: written, it is the built-in table.
TEST_F(KeysTool, CommandsListsTheNamesWriteAccepts) {
    const Result listed = run_keys("commands");
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), command_count);
    EXPECT_EQ(listed.output.rfind("move-cursor-left=Left-Arrow\n", 0), 0u) << listed.output;
    ASSERT_EQ(run_keys("write " + path("all.mrv"), listed.output).status, 0);
    std::string expected = "MRV-QX";
    for (const uint8_t key : default_key_table) expected += static_cast<char>(key);
    EXPECT_EQ(read_bytes(path("all.mrv")), expected);
}

// The options answer before any file is touched: help and version on
// standard output with status 0, an unknown option with the usage on
// standard error and status 2.
TEST_F(KeysTool, OptionsAnswerOnTheirOwnStreams) {
    struct Case {
        const char* arguments;
        int status;
        const char* output;  // the start of standard output
        const char* errors;  // the start of standard error
    } cases[] = {
        {"--help", 0, "usage: morvane-keys write KEYFILE [LIST]\n", ""},
        {"-h", 0, "usage: morvane-keys write KEYFILE [LIST]\n", ""},
        {"write k.mrv --help", 0, "usage: morvane-keys", ""},
        {"--version", 0, "morvane-keys 0.", ""},
        {"--bogus", 2, "", "morvane-keys: unknown option --bogus\nusage: morvane-keys"},
        {"write k.mrv --bogus", 2, "", "morvane-keys: unknown option --bogus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result =
            run_command("(cd " + directory_.string() + " && " + MORVANE_KEYS_BINARY + " " +
                        c.arguments + " >out 2>err </dev/null)");
        EXPECT_EQ(result.status, c.status);
        // An empty expectation means the stream stays empty.
        const std::string out = read_bytes(path("out")), err = read_bytes(path("err"));
        EXPECT_EQ(out.rfind(c.output, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.errors, 0), 0u) << err;
        EXPECT_EQ(out.empty(), *c.output == '\0') << out;
        EXPECT_EQ(err.empty(), *c.errors == '\0') << err;
        EXPECT_FALSE(fs::exists(path("k.mrv")));
    }
}

// One key on two commands is written all the same, with a warning that
// names both; printing the file warns again. No key (FFh) twice is no clash.
TEST_F(KeysTool, WarnsAboutAKeyBoundTwice) {
    const std::string warning =
        "morvane-keys: warning: PgDn is bound to both go-to-next-sector and finish-edit";
    const Result written = run_keys("write " + path("twice.mrv"), "finish-edit=PgDn\n");
    EXPECT_EQ(written.status, 0);
    EXPECT_NE(written.output.find(warning), std::string::npos) << written.output;
    EXPECT_EQ(static_cast<uint8_t>(read_bytes(path("twice.mrv"))[6 + cmd_finish_edit]), 0xD1);
    const Result printed = run_keys("print " + path("twice.mrv"));
    EXPECT_EQ(printed.status, 0);
    EXPECT_NE(printed.output.find(warning), std::string::npos) << printed.output;

    const Result single = run_keys("write " + path("once.mrv"), "finish-edit=F10\n");
    EXPECT_EQ(single.output, "");
    std::ofstream(path("short.mrv"), std::ios::binary) << "MRV-QX";
    EXPECT_EQ(run_keys("print " + path("short.mrv") + " >/dev/null").output, "");
}

// A file the tool wrote rebinds the editor: F10 finishes the edit and Esc,
// no longer bound, is data for the ASCII pane.
TEST_F(KeysTool, WrittenFileRebindsTheEditor) {
    ASSERT_EQ(run_keys("write " + path("f10.mrv"), "finish-edit=F10\n").status, 0);
    Scenario s;
    s.map_memory_drive(0, DiscBuilder::floppy_360().build());
    s.key('A').key(0x09).key(0x1B).checkpoint([](Scenario& s) {
        EXPECT_EQ(s.text(3, 6, 2), "1B");  // Esc stored in the first byte
    });
    s.extended(0x44).checkpoint([](Scenario& s) {  // F10: back at the drive prompt
        EXPECT_NE(s.screen().find("Drive name or RETURN to end:"), std::string::npos);
    });
    s.key(0x0D);
    const fs::path old_directory = fs::current_path();
    fs::current_path(directory_);
    EXPECT_EQ(s.run({"f10.mrv"}), 0);
    fs::current_path(old_directory);
}

}  // namespace
}  // namespace test
