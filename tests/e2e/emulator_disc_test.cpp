// The real binary on a qcow2 disc killed with SIGKILL: nothing is left in
// the temporary folder (the server's socket is an abstract one), and killed at random moments of a
// write the image stays sound for qemu-img, holds the old sector or the new one, and morvane-undo
// brings the old one back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/demo_copy.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "support/host_command.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr uint32_t edited_sector = 0x21;
constexpr size_t sector_size = 512;
constexpr int kills = 20;

// The demo hard disc as a qcow2 image in a folder of its own.
class QcowCopy {
  public:
    explicit QcowCopy(const std::string& tag) : scratch_(tag) {
        image_ = scratch_.file("harddisc.qcow2");
        test::CommandRun made = test::run_command(
            "qemu-img convert -f raw -O qcow2 '" MORVANE_DEMO_DIR "/harddisc.img' '" +
            image_.string() + "'");
        EXPECT_EQ(made.status, 0) << made.output;
    }
    const fs::path& image() const { return image_; }
    fs::path file(const std::string& name) const { return scratch_.file(name); }

  private:
    test::ScratchDirectory scratch_;
    fs::path image_;
};

// qemu-img check, once the server the killed editor started has let the
// image go (it ends when its client does, and holds the image's lock until
// then).
test::CommandRun check_when_let_go(const fs::path& image) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        test::CommandRun run = test::run_command("qemu-img check '" + image.string() + "'");
        if (run.output.find("lock") == std::string::npos ||
            std::chrono::steady_clock::now() > give_up)
            return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Bytes edited_sector_of(const fs::path& image) {
    std::string error;
    auto drive = pc::open_drive(pc::parse_drive_mapping("ro:" + image.string()), error);
    EXPECT_NE(drive, nullptr) << error;
    Bytes sector(sector_size);
    if (drive != nullptr) {
        EXPECT_EQ(drive->read(edited_sector * sector_size, sector.data(), sector.size()),
                  pc::status_ok);
    }
    return sector;
}

// Drive A at logical sector 21h, the cursor on its first byte.
void open_sector(test::TmuxSession& tmux) {
    ASSERT_TRUE(tmux.wait_for_text("Drive name or RETURN to end"));
    tmux.send_text("A");
    ASSERT_TRUE(tmux.wait_for_text("Drive: A"));
    tmux.send_key("M-l");
    ASSERT_TRUE(tmux.wait_for_text("New logical sector (precede by # for decimal): "));
    tmux.send_text("21");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Logical sector: 0021"));
}

// The address the socket-activated server of process `parent` listens on
// (its descriptor 3), as /proc/net/unix gives it: "@..." for an abstract
// one, a path for one in the file system; "" when there is no such server.
std::string server_socket_address(int parent) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        size_t name_end = text.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream fields(text.substr(name_end + 2));
        std::string state;
        int ppid = 0;
        fields >> state >> ppid;
        if (ppid != parent) continue;
        std::error_code error;
        std::string socket = fs::read_symlink(entry.path() / "fd" / "3", error).string();
        if (socket.rfind("socket:[", 0) != 0) continue;
        std::string inode = socket.substr(8, socket.size() - 9);
        std::ifstream unix_sockets("/proc/net/unix");
        for (std::string line; std::getline(unix_sockets, line);) {
            std::istringstream columns(line);
            std::string column[8];
            for (std::string& c : column) columns >> c;
            if (column[6] == inode) return column[7];
        }
    }
    return "";
}

void kill_editor(test::TmuxSession& tmux) {
    ASSERT_EQ(::kill(tmux.pane_pid(), SIGKILL), 0);
    ASSERT_TRUE(tmux.wait_for_end());
}

TEST(EmulatorDiscEndToEnd, KilledEditorLeavesNothingInTheTemporaryFolder) {
    QcowCopy copy("nbd-tmpdir");
    const fs::path tmp = copy.file("tmp");
    fs::create_directory(tmp);
    test::TmuxSession tmux("exec " MORVANE_BINARY,
                           {{"MORVANE_A", copy.image().string()},
                            {"MORVANE_JOURNAL", copy.file("journals").string()},
                            {"TMPDIR", tmp.string()}});
    ASSERT_TRUE(tmux.started());
    open_sector(tmux);
    EXPECT_EQ(server_socket_address(tmux.pane_pid()).substr(0, 1), "@")
        << "the server's socket is in the file system";
    kill_editor(tmux);
    test::CommandRun checked = check_when_let_go(copy.image());
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::begin(fs::directory_iterator(tmp))->path();
}

TEST(EmulatorDiscEndToEnd, KilledDuringWritesTheImageHoldsTheOldOrTheNewSector) {
    QcowCopy copy("nbd-kills");
    const Bytes old_sector = edited_sector_of(copy.image());
    Bytes new_sector = old_sector;
    new_sector[0] = static_cast<uint8_t>(old_sector[0] ^ 0xA5);
    char typed[3];
    std::snprintf(typed, sizeof typed, "%02X", new_sector[0]);
    std::mt19937 random(23);
    std::uniform_int_distribution<int> delay_ms(0, 25);
    int seen_new = 0, seen_old = 0, unconfirmed = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // A journal of each run's own, so that undo acts on this run alone.
        const std::string journals = copy.file("journals-" + std::to_string(kill)).string();
        {
            test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", copy.image().string()},
                                                            {"MORVANE_JOURNAL", journals}});
            ASSERT_TRUE(tmux.started());
            open_sector(tmux);
            tmux.send_text(typed);
            tmux.send_key("M-w");
            ASSERT_TRUE(tmux.wait_for_text("Press Y to write sector"));
            // The kill is timed from the moment Y is sent, so that it falls
            // before the key arrives, in the journal, in the write or after.
            const auto delay = std::chrono::milliseconds(delay_ms(random));
            const int pid = tmux.pane_pid();
            std::thread killer([&] {
                std::this_thread::sleep_for(delay);
                ::kill(pid, SIGKILL);
            });
            tmux.key_gap = std::chrono::milliseconds(0);
            tmux.send_text("Y");
            killer.join();
            ASSERT_TRUE(tmux.wait_for_end());
        }
        test::CommandRun checked = check_when_let_go(copy.image());
        ASSERT_EQ(checked.status, 0) << checked.output;
        const Bytes now = edited_sector_of(copy.image());
        ASSERT_TRUE(now == old_sector || now == new_sector);
        (now == new_sector ? seen_new : seen_old)++;

        const std::string listed =
            test::run_command("MORVANE_JOURNAL='" + journals + "' " MORVANE_UNDO_BINARY " list '" +
                              copy.image().string() + "'")
                .output;
        if (listed.find("write (unsure)") != std::string::npos) ++unconfirmed;
        test::CommandRun undone =
            test::run_command("MORVANE_JOURNAL='" + journals + "' " MORVANE_UNDO_BINARY " undo '" +
                              copy.image().string() + "'");
        // No record: killed before the journal, so nothing was written.
        if (undone.output.find("there is no write to undo") == std::string::npos) {
            EXPECT_EQ(undone.status, 0) << undone.output;
        }
        EXPECT_EQ(edited_sector_of(copy.image()), old_sector) << undone.output;
    }
    std::printf("%d kills: %d left the new sector, %d the old one; %d between record and outcome\n",
                kills, seen_new, seen_old, unconfirmed);
}

}  // namespace
