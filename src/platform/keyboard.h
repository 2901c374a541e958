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
// False when neither a key nor a mouse press can be waiting and no poll of
// the front end is due: a busy loop then needs no key or mouse service call.
bool input_may_be_waiting();
void mouse_call(MouseRegs* regs);
void mouse_detect();
void mouse_show();
void mouse_hide();

void reset_keyboard_state();
