/*
 * Both functions hand a command line to the shell and read its output to the end before closing
 * the pipe.
 */
#include "support/host_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace test {

namespace {

int read_all(const std::string& command, std::string& output) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell killed by a signal has no exit status, hence -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandRun run_command(const std::string& command) {
    CommandRun run;
    // The redirection binds to the last command of a list or pipeline only.
    run.status = read_all(command + " 2>&1", run.output);
    return run;
}

std::string command_output(const std::string& command) {
    std::string output;
    read_all(command, output);
    return output;
}

}  // namespace test
