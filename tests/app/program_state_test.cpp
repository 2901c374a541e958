// One reset puts the whole program back as a fresh process has it: scenarios
// run one after another in this process show what each shows when run alone
// in a process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "editor/editor_scenario.h"

namespace test {
namespace {

// The screen's characters and colours at the checkpoint, and how the run
// ended.
std::string run_scenario(const std::function<void(Scenario&)>& script, bool mouse,
                         const std::string& image) {
    Scenario s;
    s.map_image_file(0, std::string(MORVANE_DEMO_DIR) + "/" + image, true);
    s.set_mouse_present(mouse);
    std::string seen;
    script(s);
    s.checkpoint([&seen](Scenario& t) {
        for (int r = 0; r < 25; ++r) {
            seen += t.row(r) + '\n';
            for (int c = 0; c < 80; ++c) seen += static_cast<char>(t.attribute(r, c));
        }
    });
    s.key(key_escape).key(key_return);
    seen += "exit " + std::to_string(s.run({})) + " bells " + std::to_string(s.bell_count());
    return seen;
}

// A search, paging and an edit (the Modified mark) on the hard disc, with
// the mouse.
std::string paging_and_an_edit() {
    return run_scenario(
        [](Scenario& s) {
            s.key('A').extended(0x21).line("zqxj absent").line("").key(' ');
            for (int k = 0; k < 40; ++k) s.extended(scan::page_down);
            s.keys("41");
        },
        true, "harddisc.img");
}

// The floppy without a mouse: "search next" (no pattern yet), a named file
// and its second section.
std::string a_named_file() {
    return run_scenario(
        [](Scenario& s) {
            s.key('A').extended(0x31).key(0x06).line("README.TXT").extended(scan::home);
        },
        false, "floppy144.img");
}

// What `scenario` gives in a process of its own.
std::string in_a_fresh_process(std::string (*scenario)()) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const std::string seen = scenario();
        for (size_t at = 0; at < seen.size();) {
            const ssize_t written = write(pipe_ends[1], seen.data() + at, seen.size() - at);
            if (written <= 0) _exit(1);
            at += static_cast<size_t>(written);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seen : "child failed";
}

TEST(ProgramState, ScenariosAfterOthersShowWhatFreshRunsShow) {
    const std::string paging = in_a_fresh_process(paging_and_an_edit);
    const std::string named = in_a_fresh_process(a_named_file);
    ASSERT_NE(paging, named);
    ASSERT_NE(paging.find("Modified"), std::string::npos);
    ASSERT_NE(named.find("README"), std::string::npos);
    EXPECT_EQ(paging_and_an_edit(), paging);
    EXPECT_EQ(a_named_file(), named);
    EXPECT_EQ(paging_and_an_edit(), paging);
}

}  // namespace
}  // namespace test
