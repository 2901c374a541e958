// The real binary in tmux on a small exFAT volume: the wide rows with the
// nominal geometry, a file found by Ctrl-F in another case and named on the
// status line by its long name alone, `>` along a fragmented chain, a
// NoFatChain run, a deleted file found with "?", a free cluster, and the
// statistics page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/exfat_builder.h"
#include "support/scratch_directory.h"
#include "support/tmux_session.h"

namespace {

std::vector<uint8_t> marked(const std::string& marker, size_t size) {
    std::vector<uint8_t> data(size, '.');
    std::copy(marker.begin(), marker.end(), data.begin());
    return data;
}

void find_file(test::TmuxSession& tmux, const std::string& path) {
    tmux.send_key("C-f");
    ASSERT_TRUE(tmux.wait_for_text("File: "));
    tmux.send_text(path);
    tmux.send_key("Enter");
}

bool row_has(const test::TmuxSession& tmux, int row, const std::string& text) {
    return tmux.wait_until(
        [&](const std::string&) { return tmux.row(row).find(text) != std::string::npos; });
}

// Confirms the cut `question` asks, closes the built file and reads it back.
std::string cut_and_close(test::TmuxSession& tmux, const std::string& question,
                          const std::string& closed, const std::string& path) {
    if (!tmux.wait_for_text(question)) return "no question: " + tmux.screen();
    tmux.send_text("Y");
    tmux.send_key("Enter");
    if (!tmux.wait_for_text(closed)) return "not closed: " + tmux.screen();
    tmux.send_key("Enter");
    tmux.wait_until(
        [](const std::string& screen) { return screen.find("closed:") == std::string::npos; });
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExfatSession, OwnersNamedFoundAndWalked) {
    test::ScratchDirectory scratch("exfat-session");
    const std::string image = scratch.file("card.img");
    // A deleted file whose FAT links the driver cleared, around a live file.
    std::vector<uint8_t> lost = marked("lost-body", 900);
    lost[600] = '#';
    {
        const std::vector<uint8_t> bytes =
            test::ExfatBuilder{}
                .file("DCIM/100CAMERA/Holiday photo.jpg", marked("first-part", 1024), {30, 40})
                .file("notes.txt", marked("run-start", 1024), {50, 51}, test::Storage::contiguous)
                .deleted("lost.txt", lost, {60, 62})
                .file("kept.bin", marked("kept", 100), {61})
                .valid_length("notes.txt", 700)
                .build();
        test::write_image(image, bytes);
    }
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Cluster: *******"));
    EXPECT_EQ(tmux.row(1).substr(0, 69),
              "Drive: A  Side: 0  Track: 00000  Sector: 01  Logical sector: 00000000");

    find_file(tmux, "dcim/100camera/HOLIDAY PHOTO.JPG");
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 000001E  Filename: Holiday photo.jpg")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for_text("first-part"));
    tmux.send_text(">");
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 0000028  Filename: Holiday photo.jpg")) << tmux.screen();

    find_file(tmux, "NOTES.TXT");
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 0000032  Filename: notes.txt"));
    tmux.send_text(">");
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 0000033  Filename: notes.txt")) << tmux.screen();
    tmux.send_key("NPage");  // the run ends: a free cluster after it
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 0000034  Filename: (free)")) << tmux.screen();

    // Rebuilt along its run and cut to its valid data length.
    find_file(tmux, "notes.txt");
    ASSERT_TRUE(row_has(tmux, 2, "Cluster: 0000032  Filename: notes.txt"));
    const std::string rebuilt = scratch.file("notes.out");
    tmux.send_key("M-m");
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_text(rebuilt);
    tmux.send_key("Enter");
    tmux.send_text("R");
    const std::vector<uint8_t> expected = marked("run-start", 700);
    EXPECT_EQ(
        cut_and_close(tmux, "Cut the file to 700 bytes (notes.txt)?", "closed: 700 bytes", rebuilt),
        std::string(expected.begin(), expected.end()));

    find_file(tmux, "?lost.txt");
    ASSERT_TRUE(row_has(tmux, 2, "Filename: lost.txt  (deleted)")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for_text("lost-body"));
    // Rebuilt to its exact bytes along the free clusters after its first.
    const std::string recovered = scratch.file("lost.out");
    tmux.send_key("M-m");
    ASSERT_TRUE(tmux.wait_for_text("Output file: "));
    tmux.send_text(recovered);
    tmux.send_key("Enter");
    tmux.send_text("R");
    ASSERT_TRUE(tmux.wait_for_text("Proposed: 003C, 003E (2 clusters for 900 bytes)"))
        << tmux.screen();
    tmux.send_text("Y");
    EXPECT_EQ(cut_and_close(tmux, "Cut the file to 900 bytes (lost.txt)?", "closed: 900 bytes",
                            recovered),
              std::string(lost.begin(), lost.end()));

    tmux.send_key("F1");
    ASSERT_TRUE(tmux.wait_for_text("Page 1"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Page 2"));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("FAT Type:            exFAT  serial 1234-ABCD"))
        << tmux.screen();
    EXPECT_TRUE(tmux.wait_for_text("Bitmap 2, up-case table 3"));
    EXPECT_TRUE(tmux.wait_for_text("Heads:                      255  (nominal)"));
    tmux.send_key("Enter");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
}

// A main boot region whose checksum fails: opened from the backup, said
// once on row 21, which the next key's pass clears.
TEST(ExfatSession, DamagedMainBootRegionToldOnce) {
    test::ScratchDirectory scratch("exfat-backup");
    const std::string image = scratch.file("card.img");
    {
        std::vector<uint8_t> bytes = test::ExfatBuilder{}.file("a.txt", marked("a", 10)).build();
        bytes[0x64] ^= 0xFF;  // the serial number: the main region's checksum fails
        test::write_image(image, bytes);
    }
    test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image}});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_text("A");
    ASSERT_TRUE(row_has(tmux, 21, "Main boot region checksum fails - opened from the backup"))
        << tmux.screen();
    tmux.send_key("NPage");
    ASSERT_TRUE(row_has(tmux, 1, "Logical sector: 00000001"));
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
        return tmux.row(21).find("checksum") == std::string::npos;
    })) << tmux.screen();
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end:"));
    tmux.send_key("Enter");
}

}  // namespace
