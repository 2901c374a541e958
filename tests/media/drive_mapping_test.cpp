// Drive letters mapped from the environment: the mapping syntax, and the
// real binary refusing a mapping it cannot use before it takes over the
// terminal.
#include "media/drive_mapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host_files.h"

namespace {

TEST(DriveMappingTest, SyntaxOfAMapping) {
    test::TempDir dir;
    std::string odd = dir.file("odd@3");
    // The file must exist before the mapping is parsed: with it on disk the whole string is the
    // path, where hd.img@2 is split at the @.
    test::write_bytes(odd, {1});
    struct Case {
        std::string mapping, path;
        int partition;
        bool read_only;
    };
    // Only digits after the @ make a partition: hd.img@2 gives partition 2, while mail@host and
    // trailing@ stay whole paths with partition 0, as a.img does. An explicit @0 gives -1, which
    // keeps it apart from a mapping without a partition.
    const Case cases[] = {
        {"a.img", "a.img", 0, false},         {"ro:a.img", "a.img", 0, true},
        {"hd.img@2", "hd.img", 2, false},     {"ro:hd.img@12", "hd.img", 12, true},
        {"hd.img@0", "hd.img", -1, false},    {"mail@host", "mail@host", 0, false},
        {"trailing@", "trailing@", 0, false}, {odd, odd, 0, false},  // a file's own name wins
    };
    for (const Case& c : cases) {
        pc::DriveMapping target = pc::parse_drive_mapping(c.mapping);
        EXPECT_EQ(target.path, c.path) << c.mapping;
        EXPECT_EQ(target.partition, c.partition) << c.mapping;
        EXPECT_EQ(target.read_only, c.read_only) << c.mapping;
    }
}

TEST(DriveMappingTest, BinaryRefusesBadMappingsWithStatusTwo) {
    test::TempDir dir;
    std::string flat = dir.file("flat.img");
    test::write_bytes(flat, std::vector<uint8_t>(2048, 0));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);  // opened, it would wait for a writer
    struct Case {
        std::string environment;
        std::string problem;
    };
    // One bad mapping refuses the start even beside a good one, as P does next to A. flat.img is
    // all zeros, so @2 finds no partition table in it.
    const Case cases[] = {
        {"", "no drive is mapped"},
        {"MORVANE_A=", "no drive is mapped"},
        {"MORVANE_A=" + dir.file("missing.img"),
         "drive A (MORVANE_A=" + dir.file("missing.img") + "): cannot open"},
        {"MORVANE_C=" + flat + "@2", "drive C"},
        {"MORVANE_A=" + flat + " MORVANE_P=" + dir.file(""), "drive P"},
        {"MORVANE_B=" + dir.file("pipe"),
         "drive B (MORVANE_B=" + dir.file("pipe") + "): " + dir.file("pipe") + " is neither"},
    };
    for (const Case& c : cases) {
        // env -i keeps mappings set in the caller's shell out of the run. The unquoted text is
        // split at spaces, so the case with A and P becomes two assignments.
        test::CommandRun run =
            test::run_command("env -i " + c.environment + " '" MORVANE_BINARY "' </dev/null");
        EXPECT_EQ(run.status, 2) << c.environment;
        EXPECT_NE(run.output.find(c.problem), std::string::npos) << run.output;
        // No case maps a floppy.img, so this match cannot come from an echoed mapping.
        EXPECT_NE(run.output.find("MORVANE_A=floppy.img"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "the terminal was touched";
    }
}

}  // namespace
