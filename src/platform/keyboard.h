// Keyboard and mouse services: KeyCodes from the DOS direct console input,
// the BIOS key status peek, and the mouse driver through one register block.
// Reads the PC's keyboard buffer and mouse driver; never the KeyTable.
#pragma once
#include <cstdint>

struct MouseRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

extern MouseRegs mouse_regs;
extern uint16_t mouse_present;

// Waits for a key and takes it: its KeyCode (extended keys 80h-FFh).
uint16_t read_key_raw();
// The BIOS key status: nonzero when a key is waiting, which it leaves there.
uint16_t peek_key();
// 1 when the key read_key_raw returned last was part of a pasted text.
uint16_t key_was_pasted();
// 1 when that key was a character of text (pasted, or typed as a character
// rather than reported as a key), which no command shares even where its
// code equals an Alt-key's.
uint16_t key_was_text();
// 1 when that key arrived on its own, not in a burst of input.
uint16_t key_came_alone();
// Drops every key and click waiting, before a question whose answer commits.
void drop_pending_keys();
// False when neither a key nor a mouse press can be waiting and no poll of
// the front end is due: a busy loop then needs no key or mouse service call.
bool input_may_be_waiting();
// One call of the mouse driver with the registers in regs (results back in).
void mouse_call(MouseRegs* regs);
// Press query of the mouse driver: presses of `button` since the last query;
// mouse_regs then holds the position of the last one.
uint16_t button_presses(uint16_t button);
// Resets the mouse driver; mouse_present is 1 (and the pointer shown) when
// there is one.
void mouse_detect();
// Steps the mouse wheel turned since the last call (negative: up).
int16_t mouse_wheel_steps();
void mouse_show();
void mouse_hide();

// Start values of the mouse records (tests).
void reset_keyboard_state();
