// The key definition file named on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "editor/editor_scenario.h"
#include "editor/key_input.h"
#include "state/disc_state.h"

namespace test {
namespace {

std::vector<uint8_t> built_in() {
    return std::vector<uint8_t>(default_key_table.begin(),
                                default_key_table.begin() + editor_command_count);
}

std::vector<uint8_t> table_now() {
    return std::vector<uint8_t>(key_table, key_table + editor_command_count);
}

// Each case queues the typed lines, a checkpoint and a final Return, and only then starts the
// program with its argument. The checkpoint looks at the screen and the key table while the
// program is still running.
TEST(KeyFile, LoadsRejectsAndAsksAgain) {
    std::vector<uint8_t> short_table = built_in();
    // 6 bytes of magic and 14 KeyCodes make the 20 bytes. The file stops before the 15th command,
    // so short_table differs from the built-in table in entries 0 to 13.
    std::vector<uint8_t> twenty_bytes = key_file(std::vector<uint8_t>(14, 'q'));
    for (int i = 0; i < 14; ++i) short_table[i] = 'q';  // the rest keep their built-in keys
    std::vector<uint8_t> rebound = built_in();
    rebound[cmd_cursor_left] = 'K';
    // 6 + 29 = 35 bytes, grown to 60 with 25 more. table_now() stops at editor_command_count
    // entries, so the comparison covers the KeyCodes ahead of the filler.
    std::vector<uint8_t> long_file = key_file(rebound);
    long_file.resize(60, 'z');  // bytes after the 29 KeyCodes are ignored

    const std::string long_name(100, 'k');
    struct Case {
        const char* name;
        std::string argument;
        std::vector<std::string> typed;  // lines typed at the "Cannot open" request
        std::vector<const char*> messages;
        std::vector<uint8_t> table;
    };
    // The argument "!" ends with short_table because keys.mrv holds the same 20 bytes as
    // short.bin. Two spaces in "Cannot open  key" stand round an empty name: that is how the
    // request reads once a file was found but refused.
    const Case cases[] = {
        {"valid, lower-case name", "keys.bin", {}, {}, rebound},
        {"trailing bytes ignored", "long.bin", {}, {}, rebound},
        {"short file", "short.bin", {}, {}, short_table},
        {"missing, then Return",
         "nofile.mrv",
         {""},
         {"Cannot open NOFILE.MRV key definition file.", "Type new filename or press RETURN:"},
         built_in()},
        {"missing, then a good name",
         "nofile.mrv",
         {"keys.bin"},
         {"Cannot open NOFILE.MRV key definition file."},
         rebound},
        {"wrong magic",
         "bad.bin",
         {""},
         {"BAD.BIN is not a valid key definition file", "Cannot open  key definition file."},
         built_in()},
        {"a pipe, refused without waiting for a writer",
         "pipe.mrv",
         {""},
         {"PIPE.MRV is not a file (a pipe, device or directory)",
          "Cannot open  key definition file."},
         built_in()},
        {"a directory",
         "sub",
         {""},
         {"SUB is not a file (a pipe, device or directory)"},
         built_in()},
        {"a device", "/dev/zero", {""}, {"/DEV/ZERO is not a file"}, built_in()},
        {"default name in lower case on disc", "!", {}, {}, short_table},
        {"only the upper-case name on disc", "upper.bin", {}, {}, rebound},
        {"upper case for the last component only", "sub/upper.bin", {}, {}, rebound},
        {"only the upper-case folder on disc",
         "folder/upper.bin",
         {""},
         {"Cannot open FOLDER/UPPER.BIN key definition file."},
         built_in()},
        {"name too long for the buffer", long_name, {""}, {"Cannot open KKKKKKKK"}, built_in()},
        {"typed name too long",
         "nofile",
         {std::string(90, 'k'), ""},
         {"Cannot open NOFILE key", "Cannot open KKKKKKKK"},
         built_in()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the Scenario, so it is destroyed after it and stays the working
        // directory for the whole run, where the relative names are looked up.
        TemporaryDirectory directory;
        directory.write("keys.bin", key_file(rebound));
        directory.write("long.bin", long_file);
        directory.write("short.bin", twenty_bytes);
        directory.write("keys.mrv", twenty_bytes);
        // One letter off in the magic but padded to 35 bytes, the length of a full file, so that
        // size gives no reason to refuse it. Were it accepted, 'a' would fill the table and the
        // comparison would fail.
        std::vector<uint8_t> bad = text("MRV-QY");
        bad.resize(35, 'a');
        directory.write("bad.bin", bad);
        directory.write("UPPER.BIN", key_file(rebound));
        // "sub" is spelled as the arguments spell it, "FOLDER" is not. sub/upper.bin is therefore
        // found by changing the last component alone, while folder/upper.bin stays missing on a
        // file system that tells case apart.
        for (const char* folder : {"sub", "FOLDER"}) {
            std::filesystem::create_directory(directory.path() + "/" + folder);
            directory.write(std::string(folder) + "/UPPER.BIN", key_file(rebound));
        }
        // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the
        // test instead of failing it.
        ASSERT_EQ(mkfifo((directory.path() + "/pipe.mrv").c_str(), 0600), 0);
        // A file that the 81-character prefix of the long name would open.
        directory.write(std::string(81, 'k'), key_file(rebound));
        Scenario s;
        // The lines go in ahead of the checkpoint, so that it sees the screen and table after the
        // last answer.
        for (const std::string& line : c.typed) s.line(line);
        s.checkpoint([&c](Scenario& s) {
            const std::string screen = s.screen();
            for (const char* message : c.messages)
                EXPECT_NE(screen.find(message), std::string::npos) << message << "\n" << screen;
            if (c.messages.empty()) {
                EXPECT_EQ(screen.find("key definition"), std::string::npos);
            }
            EXPECT_EQ(table_now(), c.table);
        });
        s.key(key_return);
        EXPECT_EQ(s.run({c.argument}), 0);
    }
}

// The name that opened is the one kept, so that "build a file" knows the
// key definition file and will not cut it.
TEST(KeyFile, UpperCaseFallbackKeepsTheNameThatOpened) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path() + "/sub");
    directory.write("sub/KEYS.MRV", key_file_binding(cmd_cursor_left, 'K'));
    Scenario s;
    s.key(key_return);
    EXPECT_EQ(s.run({"sub/keys.mrv"}), 0);
    // The folder keeps the spelling typed and the file name takes the upper-case one, so the
    // stored name is a mix of both. The globals are read here after the run has ended.
    EXPECT_STREQ(key_file_name, "sub/KEYS.MRV");
    EXPECT_EQ(key_table[cmd_cursor_left], 'K');
}

// A rebound key moves the cursor; the key it replaced becomes data.
TEST(KeyFile, ReboundKeyWorksAndTheOldKeyIsData) {
    TemporaryDirectory directory;
    directory.write("keys.bin", key_file_binding(cmd_cursor_left, 'K'));
    Scenario s;
    s.map_memory_drive(0, floppy_360());
    // Left from the first byte wraps to the end of the hex pane: rows 3 to 18 hold 16 bytes each,
    // and the last byte of a row has its digits in columns 6 + 3 * 15 = 51 and 52.
    s.key('A').key('K').checkpoint([](Scenario& s) {
        EXPECT_EQ(s.hardware_cursor().row, 18);
        EXPECT_EQ(s.hardware_cursor().column, 52);
    });
    // Right brings the cursor back to the first byte. The old left key is then stored there as one
    // byte, its scan code with the high bit set: 0x4B + 0x80 = 0xCB.
    s.extended(scan::right).key(key_tab).extended(scan::left).checkpoint([](Scenario&) {
        EXPECT_EQ(sector_buffer[0], 0xCB);
    });
    s.key(key_escape).key(key_return);
    EXPECT_EQ(s.run({"keys.bin"}), 0);
}

// Files written before the FAT-copy switch existed end after 29 KeyCodes:
// the later commands keep their built-in keys. A 30th byte binds the switch,
// the map's byte the map; the commands a short file stops before keep their
// built-in keys too.
TEST(KeyFile, LaterCommandsKeepTheirKeyInOlderFiles) {
    // built_in() fills indexes 0 to 28, so the byte added next lands at index 29, the entry of
    // cmd_switch_fat_copy.
    std::vector<uint8_t> thirty = built_in();
    thirty.push_back('z');
    // Every command up to the map, the map's byte last.
    std::vector<uint8_t> through_map(default_key_table.begin(),
                                     default_key_table.begin() + cmd_disc_map + 1);
    through_map[cmd_disc_map] = 'y';
    const uint8_t switch_default = default_key_table[cmd_switch_fat_copy];
    const uint8_t map_default = default_key_table[cmd_disc_map];
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint8_t switch_key, map_key;
    } cases[] = {
        {"29 KeyCodes", key_file(built_in()), switch_default, map_default},
        {"30 KeyCodes", key_file(thirty), 'z', map_default},
        {"through the map", key_file(through_map), switch_default, 'y'},
        {"14 KeyCodes", key_file(std::vector<uint8_t>(14, 'q')), switch_default, map_default},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        directory.write("keys.bin", c.file);
        Scenario s;
        s.checkpoint([&c](Scenario&) {
            EXPECT_EQ(key_table[cmd_switch_fat_copy], c.switch_key);
            EXPECT_EQ(key_table[cmd_disc_map], c.map_key);
            EXPECT_EQ(key_table[cmd_seek_test], 0x90);
        });
        s.key(key_return);
        EXPECT_EQ(s.run({"keys.bin"}), 0);
    }
}

}  // namespace
}  // namespace test
