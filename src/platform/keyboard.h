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

uint16_t read_key_raw();
uint16_t key_ready();
// 1 when the key read_key_raw returned last was part of a pasted text.
uint16_t key_was_pasted();
// Drops every key and click waiting, before a question whose answer commits.
void drop_pending_keys();
void mouse_call(MouseRegs* regs);
void mouse_detect();
// Steps the mouse wheel turned since the last call (negative: up).
int16_t mouse_wheel_steps();
void mouse_show();
void mouse_hide();

void reset_keyboard_state();
