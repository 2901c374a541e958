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
uint16_t peek_key();
void mouse_call(MouseRegs* regs);
// Press query of the mouse driver: presses of `button` since the last query;
// mouse_regs then holds the position of the last one.
uint16_t button_presses(uint16_t button);
void mouse_detect();
void mouse_show();
void mouse_hide();

void reset_keyboard_state();
