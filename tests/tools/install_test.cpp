// Installing the editor the usual ways: `cmake --install` into a prefix, and
// the Debian package, checked by dpkg-deb and lintian and unpacked into a
// private root (never the host's package database).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_command.h"

namespace test {
namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// A scratch folder of the test's own, removed afterwards.
class Scratch {
  public:
    // mkdtemp rewrites the X's in place and returns its argument, so the pattern must be a
    // writable array, and path_ takes its own copy before that array goes out of scope.
    Scratch() {
        char pattern[] = "/tmp/morvane-install-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    // Runs on every way out of a test body, including the early return of a failed ASSERT or a
    // skip, as long as the Scratch is a local object.
    ~Scratch() { fs::remove_all(path_); }
    // Two copies would name one folder, and the first destroyed would delete it under the other.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a caller searching it sees a failed
// expectation, not an exception.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The .SH headings of a manual page source, in order.
std::vector<std::string> headings(const std::string& page) {
    std::ifstream in(page);
    std::vector<std::string> found;
    // rfind at position 0 is a starts-with test, and substr(4) drops the macro and its space: ".SH
    // EXIT STATUS" gives "EXIT STATUS". Quotes around a heading would be kept, and the name would
    // then match nothing in the order list.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(".SH ", 0) == 0) found.push_back(line.substr(4));
    return found;
}

// The manual pages render without a warning, and their sections are the
// traditional ones in the traditional order, ENVIRONMENT and EXAMPLES
// among them.
TEST(Install, ManualPagesRenderInTheTraditionalOrder) {
    // A page may leave sections out; the list only fixes which names are allowed and how they
    // follow one another.
    const std::vector<std::string> order = {"NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                            "EXIT STATUS", "ENVIRONMENT", "FILES",       "NOTES",
                                            "BUGS",        "EXAMPLES",    "SEE ALSO"};
    for (const char* page : {"morvane.1", "morvane-keys.1", "morvane-undo.1", "morvane-diff.1"}) {
        SCOPED_TRACE(page);
        const std::string path = std::string(MORVANE_SOURCE_DIR) + "/docs/" + page;
        // -z suppresses the formatted page and -ww turns on every warning, so a clean page leaves
        // the output empty.
        const Result warnings = run_command("groff -man -t -ww -z " + path);
        EXPECT_EQ(warnings.status, 0);
        EXPECT_EQ(warnings.output, "");
        const Result shown = run_command("MANWIDTH=80 man -l " + path);
        EXPECT_EQ(shown.status, 0);
        EXPECT_NE(shown.output.find("SYNOPSIS"), std::string::npos);

        const std::vector<std::string> found = headings(path);
        // Position in `order` of the heading before. NAME, SYNOPSIS, OPTIONS, NOTES give 0, 1, 3,
        // 7 and pass; FILES (6) after NOTES (7) fails. Equal positions pass, so a repeated heading
        // is not reported here.
        size_t last = 0;
        for (const std::string& heading : found) {
            const auto at = std::find(order.begin(), order.end(), heading);
            // Stops the test here because an unknown heading would get index 11, past the whole
            // list, and every known heading after it would then be reported as out of order.
            ASSERT_NE(at, order.end()) << heading << " is not a traditional section";
            const size_t index = static_cast<size_t>(at - order.begin());
            EXPECT_GE(index, last) << heading << " is out of order";
            last = index;
        }
        // The loop above accepts a page with sections missing, or with no headings at all, so the
        // required ones are looked up separately.
        for (const char* needed : {"ENVIRONMENT", "EXAMPLES"})
            EXPECT_NE(std::find(found.begin(), found.end(), needed), found.end()) << needed;
    }
    // Every variable the editor reads is described.
    const Result editor =
        run_command("MANWIDTH=80 man -l " + std::string(MORVANE_SOURCE_DIR) + "/docs/morvane.1");
    for (const char* variable : {"MORVANE_A", "MORVANE_P", "TERM", "LANG", "COMSPEC", "SHELL"})
        EXPECT_NE(editor.output.find(variable), std::string::npos) << variable;
}

TEST(Install, IntoAPrefixGivesAWorkingEditorAndItsManual) {
    Scratch scratch;
    const fs::path prefix = scratch.path() / "prefix";
    const Result install = run_command("cmake --install " + std::string(MORVANE_BUILD_DIR) +
                                       " --prefix " + prefix.string());
    // Everything below looks inside the prefix, so a failed install ends the test with its own
    // output instead of a string of missing files.
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(fs::exists(prefix / "bin/morvane-keys"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane.1.gz"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane-keys.1.gz"));
    EXPECT_TRUE(fs::exists(prefix / "share/doc/morvane/copyright"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane-undo.1.gz"));
    // Running the program, not just finding it, shows that the installed copy starts from the
    // prefix.
    EXPECT_EQ(run_command((prefix / "bin/morvane-undo").string() + " --version").status, 0);
    EXPECT_EQ(run_command((prefix / "bin/morvane-diff").string() + " --version").status, 0);
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/morvane-diff.1.gz"));
    // With no drive mapped the editor says how to map one and exits with 2.
    const Result run = run_command("env -u MORVANE_A " + (prefix / "bin/morvane").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("MORVANE_A="), std::string::npos) << run.output;
    const Result man =
        run_command("MANWIDTH=80 man -l " + (prefix / "share/man/man1/morvane.1.gz").string());
    EXPECT_NE(man.output.find("Key definition file"), std::string::npos);
}

// The package: its fields and files, lintian's verdict (no error, no
// warning), and the programs and pages working when it is unpacked into a
// root of the test's own.
TEST(Install, DebianPackageIsLintianCleanAndUnpacksIntoAPrivateRoot) {
    if (run_command("command -v dpkg-deb && command -v cpack").status != 0)
        GTEST_SKIP() << "needs dpkg-deb and cpack";
    // Checked after the skip on purpose: a host that can build the package but lacks lintian fails
    // here instead of passing with the verdict left out.
    ASSERT_EQ(run_command("command -v lintian").status, 0) << "scripts/install-deps installs it";
    Scratch scratch;
    // cpack looks for its configuration in the current directory, hence the cd; -B puts the
    // package in the scratch folder instead of the build tree.
    const Result pack = run_command("cd " + std::string(MORVANE_BUILD_DIR) +
                                    " && cpack -G DEB -B " + scratch.path().string());
    ASSERT_EQ(pack.status, 0) << pack.output;
    // The shell expands the pattern, so the test need not know the rest of the file name, and ls
    // fails if nothing matches. Only the first line is kept, without its newline, to go into later
    // commands.
    const Result found = run_command("ls " + scratch.path().string() + "/morvane_*.deb");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::string deb = found.output.substr(0, found.output.find('\n'));

    const Result info = run_command("dpkg-deb --info " + deb);
    ASSERT_EQ(info.status, 0) << info.output;
    // The leading space is dpkg-deb's indent for control fields, and a closing newline pins the
    // whole value. Depends is left open because its list may hold more, so libncursesw6 is
    // searched for on its own.
    for (const char* field : {" Package: morvane\n", " Section: utils\n",
                              " Depends: ", "libncursesw6", " Recommends: libnbd0, qemu-utils\n",
                              " Description: sector editor", "morvane-undo", "MIT licence"})
        EXPECT_NE(info.output.find(field), std::string::npos) << field << "\n" << info.output;
    const Result contents = run_command("dpkg-deb --contents " + deb);
    // The newline ends each name: without it "./usr/bin/morvane" would also be found in
    // "./usr/bin/morvane-keys".
    for (const char* file :
         {"./usr/bin/morvane\n", "./usr/bin/morvane-keys\n", "./usr/bin/morvane-undo\n",
          "./usr/share/man/man1/morvane-undo.1.gz\n", "./usr/share/man/man1/morvane.1.gz\n",
          "./usr/bin/morvane-diff\n", "./usr/share/man/man1/morvane-diff.1.gz\n",
          "./usr/share/man/man1/morvane-keys.1.gz\n", "./usr/share/doc/morvane/copyright\n",
          "./usr/share/doc/morvane/changelog.gz\n"})
        EXPECT_NE(contents.output.find(file), std::string::npos) << file << contents.output;
    // Each line of the listing carries owner/group, so an entry packed under the building user's
    // account fails and is printed.
    std::istringstream lines(contents.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;

    // Errors and warnings fail; information tags are shown but allowed.
    const Result lintian = run_command("lintian --allow-root --fail-on error,warning " + deb);
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("W: "), std::string::npos) << lintian.output;

    const fs::path root = scratch.path() / "root";
    // dpkg -x only extracts files: no maintainer script runs and no dependency is installed, so
    // the programs below use the host's libraries.
    ASSERT_EQ(run_command("dpkg -x " + deb + " " + root.string()).status, 0);
    EXPECT_NE(read_text(root / "usr/share/doc/morvane/copyright").find("the MIT licence"),
              std::string::npos);
    const Result version = run_command((root / "usr/bin/morvane").string() + " --version");
    EXPECT_EQ(version.status, 0);
    // Anchored at the start, and the space matters: "morvane-keys 0." would not pass as the
    // editor's version line.
    EXPECT_EQ(version.output.rfind("morvane ", 0), 0u) << version.output;
    EXPECT_EQ(run_command((root / "usr/bin/morvane-keys").string() + " --help").status, 0);
    const Result man =
        run_command("MANWIDTH=80 man -l " + (root / "usr/share/man/man1/morvane.1.gz").string());
    EXPECT_NE(man.output.find("EXAMPLES"), std::string::npos);
}

}  // namespace
}  // namespace test
