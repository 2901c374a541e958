// Installing the editor the usual ways: `cmake --install` into a prefix, and
// the Debian package installed and removed with dpkg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/host_command.h"

namespace test {
namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// The manual pages render without a warning, and `man -l` shows their
// sections.
TEST(Install, ManualPagesRender) {
    for (const char* page : {"morvane.1", "morvane-keys.1", "morvane-undo.1"}) {
        const std::string path = std::string(MORVANE_SOURCE_DIR) + "/docs/" + page;
        const Result warnings = run_command("groff -man -t -ww -z " + path);
        EXPECT_EQ(warnings.status, 0);
        EXPECT_EQ(warnings.output, "") << page;
        const Result shown = run_command("MANWIDTH=80 man -l " + path + "");
        EXPECT_EQ(shown.status, 0);
        EXPECT_NE(shown.output.find("SYNOPSIS"), std::string::npos) << page;
    }
}

TEST(Install, IntoAPrefixGivesAWorkingEditorAndItsManual) {
    const fs::path prefix =
        fs::temp_directory_path() / ("morvane-prefix-" + std::to_string(getpid()));
    const Result install = run_command("cmake --install " + std::string(MORVANE_BUILD_DIR) +
                                       " --prefix " + prefix.string());
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(fs::exists(prefix / "bin/morvane-keys"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane.1"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane-keys.1"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane-undo.1"));
    EXPECT_EQ(run_command((prefix / "bin/morvane-undo").string() + " --version").status, 0);
    // With no drive mapped the editor says how to map one and exits with 2.
    const Result run = run_command("env -u MORVANE_A " + (prefix / "bin/morvane").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("MORVANE_A="), std::string::npos) << run.output;
    const Result man =
        run_command("MANWIDTH=80 man -l " + (prefix / "share/man/man1/morvane.1").string());
    EXPECT_NE(man.output.find("KEY DEFINITION FILE"), std::string::npos);
    fs::remove_all(prefix);
}

// The package installs the same files and declares what it needs at run
// time; dpkg installs and removes it cleanly. Needs root and dpkg.
TEST(Install, DebianPackageInstallsAndRemoves) {
    if (geteuid() != 0 || run_command("command -v dpkg-deb && command -v cpack").status != 0)
        GTEST_SKIP() << "needs root, dpkg and cpack";
    if (run_command("dpkg-query -W -f='${Status}' morvane | grep -q 'ok installed'").status == 0)
        GTEST_SKIP() << "a morvane package is already installed here";
    const fs::path out = fs::temp_directory_path() / ("morvane-deb-" + std::to_string(getpid()));
    fs::create_directories(out);
    const Result pack =
        run_command("cd " + std::string(MORVANE_BUILD_DIR) + " && cpack -G DEB -B " + out.string());
    ASSERT_EQ(pack.status, 0) << pack.output;
    const Result found = run_command("ls " + out.string() + "/morvane_*.deb");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::string deb = found.output.substr(0, found.output.find('\n'));

    const Result fields = run_command("dpkg-deb -f " + deb + " Package Depends");
    EXPECT_NE(fields.output.find("Package: morvane"), std::string::npos);
    EXPECT_NE(fields.output.find("libncursesw6"), std::string::npos) << fields.output;
    const Result contents = run_command("dpkg-deb -c " + deb);
    EXPECT_NE(contents.output.find("./usr/bin/morvane"), std::string::npos);
    EXPECT_NE(contents.output.find("./usr/share/man/man1/morvane.1"), std::string::npos);
    EXPECT_NE(contents.output.find("./usr/bin/morvane-undo"), std::string::npos);
    EXPECT_NE(contents.output.find("./usr/share/man/man1/morvane-undo.1"), std::string::npos);

    const Result installed = run_command("dpkg -i " + deb);
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_EQ(run_command("/usr/bin/morvane-keys print /nonexistent").status, 1);
    EXPECT_EQ(run_command("dpkg -r morvane").status, 0);
    EXPECT_FALSE(fs::exists("/usr/bin/morvane"));
    EXPECT_FALSE(fs::exists("/usr/share/man/man1/morvane.1"));
    fs::remove_all(out);
}

}  // namespace
}  // namespace test
