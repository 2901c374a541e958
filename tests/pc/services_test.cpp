// The PC's video, keyboard, mouse, timer, vector and console services, run
// under the scripted front end.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/front_end.h"
#include "pc/pc.h"
#include "support/scenario.h"

namespace {

using pc::Registers;

// Loads one register set, runs the service on it and hands the set back, so results are read from
// the return value. Arguments left out go in as zero. For the video and DOS services the function
// number is AH, the high byte of ax, so 0x0F00 is function 0Fh with AL zero; the mouse driver
// takes the whole of ax.
Registers call(void (*service)(Registers&), uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
               uint16_t dx = 0, void* pointer = nullptr) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.pointer = pointer;
    service(r);
    return r;
}

uint8_t direct_input() {
    return static_cast<uint8_t>(call(pc::int21_dos, 0x0700).ax);
}

void write_text(int stream, const std::string& text) {
    pc::dos_write(stream, text);
}

class PcServicesTest : public ::testing::Test {
  protected:
    test::Scenario s;
};

TEST_F(PcServicesTest, VideoModeCursorAndBorder) {
    Registers mode = call(pc::int10_video, 0x0F00);
    EXPECT_EQ(mode.ax, 0x5003);  // 80 columns, mode 3
    EXPECT_EQ(mode.bx >> 8, 0);  // page 0

    call(pc::int10_video, 0x0200, 0, 0, 0x050A);
    call(pc::int10_video, 0x0100, 0, 0x0007);
    Registers where = call(pc::int10_video, 0x0300);
    EXPECT_EQ(where.dx, 0x050A);
    EXPECT_EQ(where.cx, 0x0007);

    call(pc::int10_video, 0x0B00, 0x0001);
    EXPECT_EQ(pc::border_colour(), 1);

    struct Shape {
        uint16_t cx;
        pc::CursorShape shape;
    };
    const Shape shapes[] = {{0x0607, pc::CursorShape::underline},
                            {0x0007, pc::CursorShape::block},
                            {0x0F0F, pc::CursorShape::hidden},
                            {0x2607, pc::CursorShape::hidden}};
    for (const Shape& c : shapes) {
        call(pc::int10_video, 0x0100, 0, c.cx);
        EXPECT_EQ(pc::cursor_shape(pc::cursor_state()), c.shape) << std::hex << c.cx;
    }
}

TEST_F(PcServicesTest, ScrollUpBlanksOrMovesOnlyTheWindow) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 80; ++c)
            pc::text_buffer()[r * 80 + c] = static_cast<uint16_t>(0x0700 | ('a' + r));
    // One line up inside rows 1-3, columns 10-19, new line in 1Eh.
    call(pc::int10_video, 0x0601, 0x1E00, 0x010A, 0x0313);
    EXPECT_EQ(s.row(0), std::string(80, 'a'));
    EXPECT_EQ(s.row(1), std::string(10, 'b') + std::string(10, 'c') + std::string(60, 'b'));
    EXPECT_EQ(s.row(2), std::string(10, 'c') + std::string(10, 'd') + std::string(60, 'c'));
    // The text starts at column 9, one cell before the window, so the d at each end shows that the
    // blanked line covers exactly ten cells.
    EXPECT_EQ(s.text(3, 9, 12), "d          d");
    EXPECT_EQ(s.attribute(3, 10), 0x1E);
    EXPECT_EQ(s.attribute(2, 10), 0x07);

    // AL = 0 blanks the whole screen in BH.
    call(pc::int10_video, 0x0600, 0x1F00, 0x0000, 0x184F);
    EXPECT_EQ(s.screen(), std::string(24, '\n'));
    EXPECT_EQ(s.attribute(24, 79), 0x1F);
}

TEST_F(PcServicesTest, DirectInputGivesZeroThenTheScanCodeOfAnExtendedKey) {
    s.extended(0x3B).key('A').extended(0x85);
    std::string got;
    EXPECT_EQ(s.run_code([&] {
        for (int i = 0; i < 5; ++i) got += static_cast<char>(direct_input());
    }),
              0);
    // The literal is split after \x3B because a hex escape takes every hex digit that follows and
    // would swallow the A. The explicit length 5 keeps the zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(got, std::string("\0\x3B"
                               "A\0\x85",
                               5));
}

TEST_F(PcServicesTest, KeyStatusPeeksAndSetsZeroWhenEmpty) {
    s.key_during_work('q');
    Registers waiting, again, after;
    uint8_t taken = 0;
    EXPECT_EQ(s.run_code([&] {
        waiting = call(pc::int16_keyboard, 0x0100);
        again = call(pc::int16_keyboard, 0x0100);
        taken = direct_input();
        after = call(pc::int16_keyboard, 0x0100);
    }),
              0);
    EXPECT_FALSE(waiting.zero);
    EXPECT_EQ(waiting.ax, 0x1071);  // scan 10h, 'q'
    EXPECT_EQ(again.ax, 0x1071);
    EXPECT_EQ(taken, 'q');
    EXPECT_TRUE(after.zero);
}

// A program that only polls is made to wait once per run of empty polls;
// any other work between two polls starts the run again.
TEST_F(PcServicesTest, EmptyPollsWaitForInputOnlyAfterTheLimit) {
    s.key('x');
    size_t left_before_limit = 0, left_after_work = 0;
    EXPECT_EQ(s.run_code([&] {
        // One poll short of the limit. The plain key x is delivered by a wait and not by a poll,
        // so script_left staying at 1 shows that no wait has happened yet.
        for (int i = 0; i < pc::idle_poll_limit - 1; ++i) call(pc::int16_keyboard, 0x0100);
        left_before_limit = s.script_left();
        call(pc::int21_dos, 0x0D00);  // disc reset: work
        // Mouse queries count as polls too. Had the disc reset not started a new run, the first of
        // these would reach the limit and take the key, leaving 0 instead of 1.
        for (int i = 0; i < pc::idle_poll_limit - 1; ++i) call(pc::int33_mouse, 5, 0);
        left_after_work = s.script_left();
        call(pc::int33_mouse, 5, 0);  // the limit: the wait takes the key
    }),
              0);
    EXPECT_EQ(left_before_limit, 1u);
    EXPECT_EQ(left_after_work, 1u);
    EXPECT_EQ(s.script_left(), 0u);
}

// The flag a busy program reads before it polls: set while input is buffered
// or a break waits, and once for each tick and each request of a poll.
TEST_F(PcServicesTest, PendingInputFlag) {
    struct Step {
        const char* what;
        void (*action)();
        bool first, second;  // two readings after the action
    };
    const Step steps[] = {
        {"power on asks for one poll", [] {}, true, false},
        {"a buffered key", [] { pc::push_key(0x10, 'q'); }, true, true},
        {"the key taken", [] { direct_input(); }, false, false},
        {"a mouse press", [] { pc::push_mouse_press(0, 1, 1); }, true, true},
        {"the press queried", [] { call(pc::int33_mouse, 5, 0); }, false, false},
        {"a timer tick", [] { pc::timer_interrupt(); }, true, false},
        {"a front end's request", [] { pc::request_poll(); }, true, false},
        {"a break", [] { pc::request_break(); }, true, true},
        {"the break run", [] { pc::check_break(); }, false, false},
    };
    EXPECT_EQ(s.run_code([&] {
        // With no handler set, the break in the last steps would end the run with status 1 instead
        // of 0.
        pc::set_break_handler([](int) {});
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.action();
            // Reading the flag uses up a tick or a request, so the two readings differ for those
            // steps. The steps share one machine and depend on their order: the key pushed in one
            // is taken in the next.
            const bool first = pc::input_pending();
            EXPECT_EQ(first, step.first);
            EXPECT_EQ(pc::input_pending(), step.second);
        }
    }),
              0);
}

TEST_F(PcServicesTest, MousePressCountsResetOnEachQuery) {
    s.click(0, 10, 5).click(0, 12, 6).click(1, 3, 4);
    Registers reset, left, left_again, right;
    EXPECT_EQ(s.run_code([&] {
        reset = call(pc::int33_mouse, 0);
        call(pc::int33_mouse, 1);
        // Each wait delivers one scripted event, so three waits bring in all three clicks before
        // the first query.
        for (int i = 0; i < 3; ++i) pc::front_end()->wait_for_input();
        left = call(pc::int33_mouse, 5, 0);
        left_again = call(pc::int33_mouse, 5, 0);
        right = call(pc::int33_mouse, 5, 1);
    }),
              0);
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_TRUE(pc::mouse_pointer_shown());
    EXPECT_EQ(left.bx, 2);
    // The position is that of the last left press, at eight units to a cell: column 12 gives 96
    // and row 6 gives 48.
    EXPECT_EQ(left.cx, 12 * 8);
    EXPECT_EQ(left.dx, 6 * 8);
    EXPECT_EQ(left_again.bx, 0);
    EXPECT_EQ(right.bx, 1);
    EXPECT_EQ(right.cx, 3 * 8);
    EXPECT_EQ(right.dx, 4 * 8);
}

TEST_F(PcServicesTest, WithoutAMouseDriverNothingAnswers) {
    s.set_mouse_present(false);
    Registers reset = call(pc::int33_mouse, 0);
    Registers query = call(pc::int33_mouse, 5, 0, 0x1234, 0x5678);
    call(pc::int33_mouse, 1);
    EXPECT_EQ(reset.ax, 0);
    EXPECT_EQ(query.ax, 5);
    EXPECT_EQ(query.cx, 0x1234);
    EXPECT_FALSE(pc::mouse_pointer_shown());
}

// Atomic because the timer thread writes these while the test's own thread reads them.
std::atomic<int> ticks_seen{0};
std::atomic<bool> interrupt_signal_blocked{false};
void counting_tick() {
    ++ticks_seen;
    sigset_t mask;
    // A null new set changes nothing and only reads the calling thread's mask, so the result
    // describes the thread the tick runs on.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    interrupt_signal_blocked = sigismember(&mask, SIGINT) == 1;
}

TEST_F(PcServicesTest, PowerOnVectorsAndTheirRoundTrip) {
    void* tick = call(pc::int21_dos, 0x351C).pointer;
    void* table = call(pc::int21_dos, 0x351E).pointer;
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(table, pc::bios_parameter_table());
    const uint8_t* t = pc::bios_parameter_table();
    EXPECT_EQ(t[3], 2);     // 512 bytes
    EXPECT_EQ(t[4], 18);    // last sector
    EXPECT_EQ(t[11], 1);    // first sector
    EXPECT_EQ(t[12], 2);    // heads
    pc::timer_interrupt();  // the power-on handler does nothing, harmlessly

    ticks_seen = 0;
    call(pc::int21_dos, 0x251C, 0, 0, 0, pc::handler_address(counting_tick));
    pc::timer_interrupt();
    pc::timer_interrupt();
    EXPECT_EQ(ticks_seen, 2);
    call(pc::int21_dos, 0x251C, 0, 0, 0, tick);
    EXPECT_EQ(call(pc::int21_dos, 0x351C).pointer, tick);
}

TEST_F(PcServicesTest, TickCountInCxDx) {
    s.set_tick_count(0x00123456);
    Registers r = call(pc::int1a_timer, 0x0000);
    EXPECT_EQ(r.cx, 0x0012);
    EXPECT_EQ(r.dx, 0x3456);
    // A day has 0x1800B0 ticks, or 1573040, so the largest valid count is one less.
    uint32_t real = pc::real_ticks_since_midnight();
    EXPECT_LT(real, 0x1800B0u);
}

TEST_F(PcServicesTest, TimerThreadTicksWithTheTerminalSignalsBlocked) {
    ticks_seen = 0;
    interrupt_signal_blocked = false;
    call(pc::int21_dos, 0x251C, 0, 0, 0, pc::handler_address(counting_tick));
    pc::start_timer_thread();
    // At about 55 ms a tick, 330 ms gives 6; the bounds of 3 and 9 leave room for uneven
    // scheduling.
    std::this_thread::sleep_for(std::chrono::milliseconds(330));
    pc::stop_timer_thread();
    int seen = ticks_seen;
    EXPECT_GE(seen, 3);  // about 6 at 18.2 a second
    EXPECT_LE(seen, 9);
    EXPECT_TRUE(interrupt_signal_blocked);
    // Longer than two tick periods, so a thread that was still running would raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(ticks_seen, seen);
}

int breaks_run = 0;
void counting_break(int) {
    ++breaks_run;
    // The pushed Return completes the read that the break interrupted; without it the wait would
    // go on with nothing left in the script.
    pc::push_key(0x1C, '\r');
}

TEST_F(PcServicesTest, BreakRunsTheHandlerAtTheNextServiceOnly) {
    breaks_run = 0;
    pc::set_break_handler(counting_break);
    pc::request_break();
    EXPECT_EQ(breaks_run, 0);
    // The first call runs the pending break and the second finds none, so the count stays at 1.
    call(pc::int10_video, 0x0F00);
    call(pc::int10_video, 0x0F00);
    EXPECT_EQ(breaks_run, 1);
    EXPECT_EQ(direct_input(), '\r');  // what the handler pushed

    // A break while the program waits for a key runs before the wait goes on.
    s.interrupt();
    uint8_t got = 0;
    EXPECT_EQ(s.run_code([&] { got = direct_input(); }), 0);
    EXPECT_EQ(breaks_run, 2);
    EXPECT_EQ(got, '\r');
}

TEST_F(PcServicesTest, BreakWithoutAHandlerEndsTheProgram) {
    s.interrupt();
    EXPECT_EQ(s.run_code([] { direct_input(); }), 1);
}

TEST_F(PcServicesTest, ConsoleWritesTeletypeTextAndKeepsStreamTwo) {
    call(pc::int10_video, 0x0200, 0, 0, 0x0203);  // row 2, column 3
    write_text(1, "ab\bc\r\nx\ty\a");
    write_text(2, "err");
    // From column 3, a and b land in 3 and 4, the backspace steps back to 4 and c replaces b. On
    // the next row x is in column 0, the tab moves to column 8 for y, and stream two's text
    // continues on the screen in columns 9 to 11, which leaves the cursor at 12. The bell is
    // counted but is not kept in the standard output.
    EXPECT_EQ(s.text(2, 0, 6), "   ac ");
    EXPECT_EQ(s.text(3, 0, 10), "x       ye");
    EXPECT_EQ(s.attribute(2, 3), 0x07);
    EXPECT_EQ(s.bell_count(), 1);
    EXPECT_EQ(s.standard_output(), "ab\bc\r\nx\ty");
    EXPECT_EQ(s.standard_error(), "err");
    EXPECT_EQ(pc::cursor_state().row, 3);
    EXPECT_EQ(pc::cursor_state().column, 12);
}

TEST_F(PcServicesTest, ConsoleScrollsTheWholeScreenAtTheBottom) {
    write_text(1, "top\r\n");
    call(pc::int10_video, 0x0200, 0, 0, 0x1800);  // row 24
    write_text(1, "last\r\nnext");
    // The line feed on row 24 moves everything up one row: "top" leaves the screen, "last" goes to
    // row 23 and "next" is written on the fresh row 24.
    EXPECT_EQ(s.text(0, 0, 4), "    ");
    EXPECT_EQ(s.text(23, 0, 4), "last");
    EXPECT_EQ(s.text(24, 0, 4), "next");
    // Running off the last column wraps and scrolls too.
    call(pc::int10_video, 0x0200, 0, 0, 0x184F);
    write_text(1, "12");
    EXPECT_EQ(s.character(23, 79), '1');
    EXPECT_EQ(s.text(24, 0, 2), "2 ");
}

TEST(PcLineInputTest, EchoesEditsAndReportsALongLine) {
    // The capacity includes the terminator, so 4 stores "abc" of "abcdef". The length is that of
    // the edited line, 6 here, and not of the stored part, so a length at or above the capacity
    // tells the caller that the line was cut. Backspaces on an empty line do nothing.
    struct Case {
        std::string typed;
        size_t capacity;
        std::string stored;
        size_t length;
        std::string echo;
    };
    const Case cases[] = {
        {"abc\bd", 16, "abd", 3, "abd"},
        {"\b\bx", 16, "x", 1, "x"},
        {"abcdef", 4, "abc", 6, "abcdef"},
        {"", 4, "", 0, ""},
    };
    for (const Case& c : cases) {
        test::Scenario t;
        t.line(c.typed);
        // The filled buffer and the length of 99 make the empty line prove something: the call has
        // to write the terminator and the 0 itself.
        char buffer[16] = "garbage";
        size_t length = 99;
        EXPECT_EQ(t.run_code([&] { length = pc::dos_read_line(buffer, c.capacity); }), 0);
        EXPECT_EQ(std::string(buffer), c.stored) << c.typed;
        EXPECT_EQ(length, c.length) << c.typed;
        EXPECT_EQ(t.text(0, 0, 10), c.echo + std::string(10 - c.echo.size(), ' ')) << c.typed;
        EXPECT_EQ(pc::cursor_state().row, 1) << c.typed;  // Return ended the line
    }
}

TEST_F(PcServicesTest, CtrlCInLineInputBreaks) {
    breaks_run = 0;
    pc::set_break_handler(counting_break);  // pushes Return: an empty line follows
    s.keys("ab").key(0x03);
    char buffer[8];
    size_t length = 99;
    EXPECT_EQ(s.run_code([&] { length = pc::dos_read_line(buffer, sizeof buffer); }), 0);
    EXPECT_EQ(breaks_run, 1);
    // The break throws away the a and b already typed: the length is 0 and not 2, although both
    // letters stay on the screen.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(s.text(0, 0, 4), "ab^C");
}

TEST_F(PcServicesTest, ExecRunsTheShellAndReportsAMissingOne) {
    EXPECT_EQ(pc::exec_command("echo hello; exit 3"), 3);
    EXPECT_EQ(s.child_output(), "hello\n");
    const char* old = std::getenv("COMSPEC");
    // Copied because setenv may invalidate the text that getenv returned. The null test is
    // repeated below so that a variable that was unset is unset again, not left empty.
    std::string saved = old != nullptr ? old : "";
    setenv("COMSPEC", "/nonexistent/command.com", 1);
    errno = 0;
    int result = pc::exec_command("echo no");
    // Saved at once, since setenv and unsetenv may change errno before it is checked.
    int error = errno;
    if (old != nullptr)
        setenv("COMSPEC", saved.c_str(), 1);
    else
        unsetenv("COMSPEC");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
