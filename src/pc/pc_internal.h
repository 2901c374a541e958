// What the parts of the virtual PC share among themselves: the bookkeeping
// every service does on entry, the input waits, the teletype, and the reset
// of each part. Used only inside src/pc; the program and the front ends see
// pc.h alone.
#pragma once
#include <cstdint>

namespace pc::detail {

// Entry of a service: runs a pending break (not in interrupt context) and,
// for services that do work, ends a run of empty input polls.
enum class Service { poll, work, other };
void enter_service(Service kind);

// The vector table (DOS functions 25h and 35h, the timer interrupt).
void* vector_at(uint8_t number);
void set_vector_at(uint8_t number, void* address);

// True while timer_interrupt() runs its handler on this thread.
bool in_interrupt();

// The result of an input poll; a run of polls that found nothing makes the
// PC wait for input once.
void note_poll(bool found);
// Waits until the keyboard buffer holds a key, running a break that arrives
// meanwhile.
void wait_for_key();

// Teletype output at the hardware cursor (CR, LF, BS, BEL, TAB handled;
// scrolls the whole screen at the bottom).
void teletype(uint8_t character, uint8_t attribute);

// DOS disc reset: the volumes' sector sizes are read afresh.
void disc_reset();

// Keyboard buffer access for the console parts.
bool key_waiting();
uint16_t take_key();
// Forgets the scan code an extended key left for the next direct input.
void drop_pending_scan();

// Resets of the parts (pc::reset calls each).
void reset_video();
void reset_keyboard();
void reset_timer();
void reset_discs();
void reset_console();

}  // namespace pc::detail
