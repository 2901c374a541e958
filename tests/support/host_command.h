// Runs host commands (the binaries under test, mkfs.fat, mtools, grep)
// through the shell for tests, and collects what they print.
#pragma once
#include <string>

namespace test {

struct CommandRun {
    int status = -1;     // exit status; -1 when it did not run or end normally
    std::string output;  // standard output and standard error together
};

CommandRun run_command(const std::string& command);

// Standard output alone (standard error goes to the test's own).
std::string command_output(const std::string& command);

}  // namespace test
