// Plain waits for the user: one key (or click) taken, and the test whether
// one is waiting. Reads the keyboard and the mouse through the platform layer;
// never the KeyTable.
#pragma once
#include <cstdint>

// Work the waits do while no input is waiting, a bounded step at a time
// (the program's own idle call, as DOS makes one while it waits for a key).
enum class IdleStep { nothing_to_do, more_to_do, just_done };
// Sets the step (null: none). wait_for_key and the editor's command wait
// call it; the line prompts do not.
void set_idle_work(IdleStep (*step)());
// Why work_while_idle came back.
enum class IdleEnd { no_work, input_may_wait, work_done };
// Runs steps of the idle work until input may be waiting (poll it, then
// call again), none is left, or a step of this call ended the work.
IdleEnd work_while_idle();
// Runs the idle work until a key is waiting (input_may_wait), the work ends
// in this call (work_done) or none is left (no_work).
IdleEnd work_until_key();

// What a mouse button press means to wait_for_key.
enum class Clicks { ignored, as_return_or_escape };

// Waits for a typed key and returns its KeyCode (pasted text answers no
// question); with Clicks::as_return_or_escape a left button press gives
// Return and a right one Esc. Hides the text cursor after.
uint16_t wait_for_key(Clicks clicks);
// The answer to a question that a Y commits: drops what was typed ahead,
// then waits for a typed key. A Y that came in a burst of input (a paste
// through a terminal without bracketed paste) is ignored and the question
// stays. Returns the key, a Y as 'Y'.
uint16_t wait_for_answer();
// 1 when a key or button press was waiting, which it takes; 0 otherwise.
// Never waits.
uint16_t take_key_press();
