// Running a command line: what the user sees after it, with a working and a
// failing interpreter, and the screen handed back.
#include "editor/dos_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/scenario.h"
#include "ui/prompt.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~EnvironmentValue() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    std::string old_;
};

struct CommandCase {
    const char* name;
    const char* interpreter;  // COMSPEC
    const char* line;
    std::string output;  // what the program itself writes to standard output
};

// Standard output is a text stream: each line feed goes out as CR LF, so the
// key request starts at column 0 under the command's output.

const CommandCase command_cases[] = {
    {"command runs", "/bin/sh", "exit 0", "\r\nplease press a key"},
    {"non-zero exit status gets no message", "/bin/sh", "exit 3", "\r\nplease press a key"},
    {"no interpreter", "/nonexistent/interpreter", "echo hello",
     "DOS error: No such file or directory\r\n\r\nplease press a key"},
};

TEST(DosCommand, WhatFollowsTheCommand) {
    for (const auto& c : command_cases) {
        SCOPED_TRACE(c.name);
        EnvironmentValue comspec("COMSPEC", c.interpreter);
        EnvironmentValue shell("SHELL", c.interpreter);
        test::Scenario s;
        const std::string expected = c.output;
        s.checkpoint([expected](test::Scenario& t) {
             const std::string out = t.standard_output();
             ASSERT_GE(out.size(), expected.size());
             EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
             EXPECT_EQ(out.find("DOS error") == std::string::npos,
                       expected.find("DOS error") == std::string::npos);
         }).click(1, 0, 0);  // a mouse press ends the wait too
        ASSERT_EQ(s.run_code([&] {
            mouse_detect();
            screen_attribute = 0x4E;
            std::snprintf(input_line, sizeof input_line, "%s", c.line);
            run_dos_command();
        }),
                  0);
        EXPECT_EQ(screen_attribute, 0x1F);
        for (int row = 0; row < 25; ++row) EXPECT_EQ(s.row(row), std::string(80, ' '));
        EXPECT_EQ(s.attribute(12, 40), 0x1F);
    }
}

TEST(DosCommand, EmptyLineRunsNothing) {
    test::Scenario s;
    ASSERT_EQ(s.run_code([] {
        input_line[0] = 0;
        run_dos_command();
    }),
              0);  // no wait for a key: the script is empty
    EXPECT_EQ(s.standard_output(), "");
}

}  // namespace
