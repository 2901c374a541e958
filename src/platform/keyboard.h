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
// One call of the mouse driver with the registers in regs (results back in).
void mouse_call(MouseRegs* regs);
// Press query of the mouse driver: presses of `button` since the last query;
// mouse_regs then holds the position of the last one.
uint16_t button_presses(uint16_t button);
// Resets the mouse driver; mouse_present is 1 (and the pointer shown) when
// there is one.
void mouse_detect();
void mouse_show();
void mouse_hide();

// Start values of the mouse records (tests).
void reset_keyboard_state();
