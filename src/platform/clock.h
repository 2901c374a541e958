// The clock in the last eight cells of row 0, driven by the timer tick, and
// the interrupt vector calls. Owns clock_text and last_clock_second; the tick
// handler writes only its eight cells through write_cell.
#pragma once
#include <cstdint>

extern char clock_text[9];
extern uint16_t clock_attribute;
extern uint8_t last_clock_second;

struct TimeOfDay {
    uint16_t hours;
    uint8_t minutes;
    uint8_t seconds;
};

// Installs (on) or removes the tick handler; the clock is drawn in attribute.
void clock_enable(bool on, uint16_t attribute);
// The timer tick handler: redraws the clock, then chains to the old handler.
void clock_tick();
// The time of day of a BIOS tick count.
TimeOfDay time_of_day_from_ticks(uint32_t ticks);

// The DOS get and set interrupt vector calls.
void* get_vector(uint8_t number);
void set_vector(uint8_t number, void* address);

// Start values of the clock records (tests).
void reset_clock_state();
