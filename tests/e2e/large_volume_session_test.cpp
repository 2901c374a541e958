// The real binary in tmux on a FAT32 partition of a GPT disc made by sfdisk
// and mkfs.fat: the wide status rows as a person sees them, the named-file
// jump past sector 65,535, a click on the wide cluster field, and the
// statistics page with the FAT type; on a volume whose FAT is too large to
// be held, the notice of differing FAT copies once the comparison left for
// idle time ends, with no key pressed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/tmux_session.h"
#include "volumes/volume_fixture.h"

namespace {

TEST(LargeVolumeSession, Fat32PartitionOfAGptDisc) {
    test::VolumeFolder folder;
    const std::string image = folder.file("gpt.img");
    const uint64_t start = 2048;
    test::CommandRun made = folder.shell(
        "truncate -s 64M gpt.img && printf 'label: gpt\\nstart=2048, size=100000, "
        "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n' | sfdisk -q gpt.img && "
        "mkfs.fat -F 32 -s 1 --offset 2048 gpt.img 50000 >/dev/null 2>&1 && " +
        test::fill_script(image, "session-marker", start * 512));
    ASSERT_EQ(made.status, 0) << made.output;
    const int64_t offset = test::grep_offset(folder, image, "session-marker", start * 512);
    ASSERT_GT(offset, 0);
    char logical[40];
    std::snprintf(logical, sizeof logical, "Logical sector: %08X",
                  static_cast<unsigned>((offset - start * 512) / 512));
    const std::vector<uint32_t> big =
        test::fat_chain(folder, image + "@@" + std::to_string(start * 512), "::SUB/BIG.BIN");
    ASSERT_GE(big.size(), 2u);

    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_G", image + "@1"}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("G");
    ASSERT_TRUE(tmux.wait_for_text("Cluster: *******"));
    EXPECT_EQ(tmux.row(1).substr(0, 69),
              "Drive: G  Side: 0  Track: 00000  Sector: 01  Logical sector: 00000000");

    tmux.send_key("C-f");
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_text("sub\\deep.txt");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Filename: DEEP    .TXT")) << tmux.screen();
    EXPECT_NE(tmux.row(1).find(logical), std::string::npos) << tmux.row(1);
    EXPECT_EQ(tmux.row(3).substr(55, 14), "session-marker");

    tmux.send_key("C-f");
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_text("sub\\big.bin");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Filename: BIG     .BIN"));
    char next[32];
    std::snprintf(next, sizeof next, "Cluster: %07X", big[1]);
    tmux.send_mouse_press(0, 12, 2);  // the cluster field: next cluster
    ASSERT_TRUE(tmux.wait_for_text(next)) << tmux.screen();

    tmux.send_key("F1");
    ASSERT_TRUE(tmux.wait_for_text("Page 1"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Page 2"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("FAT Type:            FAT32")) << tmux.screen();
    tmux.send_key("Enter");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
}

TEST(LargeVolumeSession, FatCopiesDifferNoticeComesWithoutAKey) {
    test::VolumeFolder folder;
    // 2.2 GB of one sector a cluster: a FAT of 8,600 sectors, not held; a
    // byte changed in sector 700 of the second copy.
    test::CommandRun made = folder.shell(
        "mkfs.fat -C -F 32 -s 1 huge.img 2252800 >/dev/null && "
        "reserved=$(od -An -tu2 -j14 -N2 huge.img) && fat=$(od -An -tu4 -j36 -N4 huge.img) && "
        "printf Z | dd of=huge.img bs=1 seek=$(( (reserved + fat + 700) * 512 + 300 )) "
        "conv=notrunc status=none");
    ASSERT_EQ(made.status, 0) << made.output;

    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_H", folder.file("huge.img")}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("H");
    ASSERT_TRUE(tmux.wait_for_text("FAT copies differ: 1 sector")) << tmux.screen();
    EXPECT_EQ(tmux.row(21).substr(0, 28), "FAT copies differ: 1 sector ");
    EXPECT_EQ(tmux.row(1).substr(0, 9), "Drive: H ");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
}

}  // namespace
