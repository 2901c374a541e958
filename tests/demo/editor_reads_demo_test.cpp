// The editor's own recognition and directory collection over the demo discs:
// every FAT disc is accepted with the figures its layout gives, and it counts
// the same files and directories as mtools does; the non-DOS disc is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/program.h"
#include "demo/host_tools.h"
#include "state/disc_state.h"
#include "support/scenario.h"

namespace test {
namespace {

const std::string demo_dir = MORVANE_DEMO_DIR;

// Files and directories below the root, as mtools lists them.
std::pair<size_t, size_t> mtools_counts(const std::string& image, uint64_t offset) {
    ToolRun r = run_tool("mdir -/ -b -i " + mtools_image(image, offset) + " ::");
    size_t files = 0, directories = 0;
    size_t start = 0;
    for (size_t end; (end = r.output.find('\n', start)) != std::string::npos; start = end + 1)
        (r.output[end - 1] == '/' ? directories : files) += 1;
    return {files, directories};
}

TEST(DemoDiscsInTheEditor, FatDiscsAreRecognisedAndCollected) {
    const struct {
        const char* image;
        uint64_t offset;
        uint16_t logical_sectors, max_track, max_side, sectors_per_track, cluster_limit;
    } cases[] = {
        {"floppy144.img", 0, 2880, 79, 1, 18, 2849},
        {"floppy360.img", 0, 720, 39, 1, 9, 356},
        {"harddisc.img", 63 * 512, 64512, 63, 15, 63, 16090},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string path = demo_dir + "/" + c.image;
        Scenario s;
        s.map_image_file(0, path, true);
        int16_t result = 0;
        ASSERT_EQ(s.run_code([&] {
            disc.position.drive = 0;
            result = recognise_disc();
        }),
                  0);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(disc.status.dos_format, 1);
        EXPECT_EQ(disc.geometry.bytes_per_sector, 512);
        EXPECT_EQ(disc.geometry.logical_sectors, c.logical_sectors);
        EXPECT_EQ(disc.geometry.max_track, c.max_track);
        EXPECT_EQ(disc.geometry.max_side, c.max_side);
        EXPECT_EQ(disc.geometry.sectors_per_track, c.sectors_per_track);
        EXPECT_EQ(disc.fat.cluster_limit, c.cluster_limit);
        auto [files, directories] = mtools_counts(path, c.offset);
        EXPECT_GT(files, 0u);
        EXPECT_EQ(disc.directory.file_count, files);
        EXPECT_EQ(disc.directory.directory_count, directories);
    }
}

TEST(DemoDiscsInTheEditor, NonDosDiscIsRefused) {
    Scenario s;
    s.map_image_file(0, demo_dir + "/nondos.img", true);
    int16_t result = 0;
    ASSERT_EQ(s.run_code([&] {
        disc.position.drive = 0;
        result = recognise_disc();
    }),
              0);
    EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace test
