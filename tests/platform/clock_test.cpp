// The clock: time of day from the tick count, the redraw once per second on
// the timer tick, and the tick vector given back exactly.
#include <string>

#include "pc/pc.h"
#include "platform_fixture.h"

namespace {

class ClockTest : public PlatformTest {
  protected:
    // The first tick count that reads as this time of day.
    static uint32_t first_tick_of(int hours, int minutes, int seconds) {
        uint32_t wanted = static_cast<uint32_t>((hours * 60 + minutes) * 60 + seconds);
        uint32_t t = wanted * 18;
        auto seconds_of = [](uint32_t ticks) {
            TimeOfDay d = time_of_day_from_ticks(ticks);
            return static_cast<uint32_t>((d.hours * 60 + d.minutes) * 60 + d.seconds);
        };
        while (seconds_of(t) < wanted) ++t;
        return t;
    }

    void tick_at(uint32_t ticks) {
        s.set_tick_count(ticks);
        pc::timer_interrupt();
    }

    std::string clock_cells() const { return s.text(0, 72, 8); }
};

TEST_F(ClockTest, TimeOfDayFromTicks) {
    struct Case {
        uint32_t ticks;
        int hours, minutes, seconds;
    };
    const Case cases[] = {
        {18, 0, 0, 0}, {19, 0, 0, 1}, {1000000, 15, 15, 25}, {1573039, 23, 59, 59}};
    for (const Case& k : cases) {
        TimeOfDay t = time_of_day_from_ticks(k.ticks);
        EXPECT_EQ(t.hours, k.hours) << k.ticks;
        EXPECT_EQ(t.minutes, k.minutes) << k.ticks;
        EXPECT_EQ(t.seconds, k.seconds) << k.ticks;
    }
}

TEST_F(ClockTest, RedrawnOnTheFirstTickOfEachSecondOnly) {
    clock_enable(true, 0x3C);
    uint32_t t = first_tick_of(12, 0, 59);
    tick_at(t);
    EXPECT_EQ(clock_cells(), "12:00:59");
    EXPECT_EQ(s.attribute(0, 72), 0x3C);
    EXPECT_EQ(s.attribute(0, 79), 0x3C);

    // Text written over the clock stays until the second changes.
    for (uint16_t c = 72; c < 80; ++c) write_cell(c, 0, 'x' | 0x1F00);
    uint32_t next = first_tick_of(12, 1, 0);
    for (uint32_t u = t + 1; u < next; ++u) tick_at(u);
    EXPECT_EQ(clock_cells(), "xxxxxxxx");
    tick_at(next);
    EXPECT_EQ(clock_cells(), "12:01:00");
    EXPECT_EQ(s.text(0, 0, 72), std::string(72, ' '));
}

TEST_F(ClockTest, ScriptedTicksDriveTheClock) {
    s.set_tick_count(first_tick_of(12, 0, 9));
    s.ticks(40).key('k');
    int status = s.run_code([] {
        clock_enable(true, 0x3C);
        read_key_raw();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clock_cells(), "12:00:11");
}

int chained_ticks = 0;
void counting_handler() {
    ++chained_ticks;
}

TEST_F(ClockTest, TickVectorChainsAndIsGivenBackExactly) {
    chained_ticks = 0;
    set_vector(0x1C, pc::handler_address(counting_handler));
    void* before = get_vector(0x1C);

    clock_enable(false, 0);  // never turned on: nothing to give back
    EXPECT_EQ(get_vector(0x1C), before);

    clock_enable(true, 0x3C);
    EXPECT_EQ(get_vector(0x1C), pc::handler_address(clock_tick));
    clock_enable(true, 0x3C);  // a second turn-on must not chain the clock to itself
    tick_at(first_tick_of(1, 2, 3));
    tick_at(first_tick_of(1, 2, 4));
    EXPECT_EQ(chained_ticks, 2);
    EXPECT_EQ(clock_cells(), "01:02:04");

    clock_enable(false, 0);
    EXPECT_EQ(get_vector(0x1C), before);
    tick_at(first_tick_of(1, 2, 9));
    EXPECT_EQ(chained_ticks, 3);
    EXPECT_EQ(clock_cells(), "01:02:04");
}

}  // namespace
