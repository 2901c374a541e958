// The clock in the top right corner, redrawn from the timer tick when the
// second changes, and the DOS get/set vector calls.
#include "platform/clock.h"

#include <cstring>

#include "pc/pc.h"
#include "platform/screen.h"

// Redraws the clock text when the second has changed.
static void clock_update();
// The time of day from the BIOS tick count.
static TimeOfDay time_of_day();
// Two decimal digits of value (below 100) at destination.
static void put_two_digits(char* destination, uint16_t value);

char clock_text[9] = "00:00:00";
uint16_t clock_attribute = 0;
uint8_t last_clock_second = 0;

namespace {

constexpr uint8_t tick_vector = 0x1C;

void* saved_tick_vector = nullptr;
bool clock_installed = false;

uint32_t read_tick_count() {
    pc::Registers r;
    r.ax = 0x0000;
    pc::int1a_timer(r);
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

}  // namespace

void clock_enable(bool on, uint16_t attribute) {
    clock_attribute = attribute;
    if (on) {
        video_init();
        // A second install would save our own handler and chain to itself.
        if (clock_installed) return;
        saved_tick_vector = get_vector(tick_vector);
        set_vector(tick_vector, pc::handler_address(clock_tick));
        clock_installed = true;
    } else if (clock_installed) {
        set_vector(tick_vector, saved_tick_vector);
        clock_installed = false;
    }
}

void clock_tick() {
    // The virtual PC runs the tick on its own timer thread with its own
    // stack, so no stack switch is needed here.
    clock_update();
    pc::InterruptHandler previous = pc::handler_from_address(saved_tick_vector);
    if (previous != nullptr) previous();
}

void clock_update() {
    TimeOfDay now = time_of_day();
    if (now.seconds == last_clock_second) return;
    put_two_digits(clock_text, now.hours);
    put_two_digits(clock_text + 3, now.minutes);
    last_clock_second = now.seconds;
    put_two_digits(clock_text + 6, now.seconds);
    uint16_t first_column = static_cast<uint16_t>(video_info.columns - 8);
    for (uint16_t i = 0; i < 8; ++i)
        write_cell(
            static_cast<uint16_t>(first_column + i), 0,
            static_cast<uint16_t>(static_cast<uint8_t>(clock_text[i]) | (clock_attribute << 8)));
}

TimeOfDay time_of_day() {
    return time_of_day_from_ticks(read_tick_count());
}

TimeOfDay time_of_day_from_ticks(uint32_t ticks) {
    // Hundredths of a second since midnight: T x 5 x 65536 / 59659, which
    // needs more than 32 bits.
    uint64_t hundredths = static_cast<uint64_t>(ticks) * 5 * 65536 / 59659;
    uint64_t two_seconds = hundredths / 200;
    uint64_t odd = (hundredths % 200) / 100;
    uint64_t minutes = two_seconds / 30;
    TimeOfDay t;
    t.seconds = static_cast<uint8_t>(2 * (two_seconds % 30) + odd);
    t.minutes = static_cast<uint8_t>(minutes % 60);
    t.hours = static_cast<uint16_t>(minutes / 60);
    return t;
}

void put_two_digits(char* destination, uint16_t value) {
    destination[0] = static_cast<char>('0' + value / 10 % 10);
    destination[1] = static_cast<char>('0' + value % 10);
}

void* get_vector(uint8_t number) {
    pc::Registers r;
    r.ax = static_cast<uint16_t>(0x3500 | number);
    pc::int21_dos(r);
    return r.pointer;
}

void set_vector(uint8_t number, void* address) {
    pc::Registers r;
    r.ax = static_cast<uint16_t>(0x2500 | number);
    r.pointer = address;
    pc::int21_dos(r);
}

void reset_clock_state() {
    std::memcpy(clock_text, "00:00:00", sizeof clock_text);
    clock_attribute = 0;
    last_clock_second = 0;
    saved_tick_vector = nullptr;
    clock_installed = false;
}
