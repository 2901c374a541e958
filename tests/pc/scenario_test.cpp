// The scripted harness itself: when script events are delivered, how a run
// ends (script used up, exit, break), and the real program's entry under it.
#include "support/scenario.h"

#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

uint8_t read_key() {
    pc::Registers r;
    r.ax = 0x0700;
    pc::int21_dos(r);
    return static_cast<uint8_t>(r.ax);
}

bool key_waiting() {
    pc::Registers r;
    r.ax = 0x0100;
    pc::int16_keyboard(r);
    return !r.zero;
}

int ticks_run = 0;
void count_tick() {
    ++ticks_run;
}

TEST(ScenarioTest, WaitingWithTheScriptUsedUpEndsTheRun) {
    test::Scenario s;
    s.keys("ab");
    std::string got;
    EXPECT_EQ(s.run_code([&] {
        pc::dos_write(1, "drawn");
        for (;;) got += static_cast<char>(read_key());
    }),
              test::Scenario::script_ran_out);
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(s.text(0, 0, 5), "drawn");  // the screen as it was when the run stopped
}

TEST(ScenarioTest, BusyKeysArriveOnPollsAndTicksAndCheckpointsInOrder) {
    test::Scenario s;
    ticks_run = 0;
    pc::Registers set;
    set.ax = 0x251C;
    set.pointer = pc::handler_address(count_tick);
    pc::int21_dos(set);
    uint32_t start = s.tick_count();
    int ticks_at_checkpoint = -1;
    s.key('k').ticks(3).checkpoint(
        [&](test::Scenario& t) { ticks_at_checkpoint = static_cast<int>(t.tick_count() - start); });
    s.key('w').key_during_work('b');
    bool plain_key_on_poll = true, busy_key_on_poll = false;
    uint8_t first = 0, second = 0;
    EXPECT_EQ(s.run_code([&] {
        plain_key_on_poll = key_waiting();
        first = read_key();
        EXPECT_EQ(ticks_run, 0);
        second = read_key();  // the wait runs the ticks and the checkpoint first
        busy_key_on_poll = key_waiting();
    }),
              0);
    EXPECT_FALSE(plain_key_on_poll);
    EXPECT_EQ(first, 'k');
    EXPECT_EQ(second, 'w');
    EXPECT_TRUE(busy_key_on_poll);
    EXPECT_EQ(ticks_run, 3);
    EXPECT_EQ(ticks_at_checkpoint, 3);
}

TEST(ScenarioTest, ExitStatusAndStreamTwoReachTheTest) {
    test::Scenario s;
    EXPECT_EQ(s.run_code([] {
        pc::dos_write(2, "bye\n");
        pc::exit_program(7);
    }),
              7);
    EXPECT_EQ(s.standard_error(), "bye\n");
}

// The program's own entry: Return at the drive prompt ends it normally; a
// break at the prompt takes its abort path. Either way every hook it took is
// given back.
TEST(ScenarioTest, ProgramEndsOrAbortsWithItsHooksGivenBack) {
    struct Case {
        bool interrupt;
        int status;
        std::string error_text;
    };
    const Case cases[] = {{false, 0, ""}, {true, 1, "MORVANE aborted. System cleaned up\n"}};
    for (const Case& c : cases) {
        test::Scenario s;
        pc::Registers get;
        get.ax = 0x351C;
        pc::int21_dos(get);
        void* tick = get.pointer;
        if (c.interrupt)
            s.interrupt();
        else
            s.key('\r');
        EXPECT_EQ(s.run({}), c.status);
        EXPECT_EQ(s.standard_error(), c.error_text);
        pc::int21_dos(get);
        EXPECT_EQ(get.pointer, tick);
        get.ax = 0x351E;
        pc::int21_dos(get);
        EXPECT_EQ(get.pointer, pc::bios_parameter_table());
    }
}

}  // namespace
