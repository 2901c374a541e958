// Keyboard and mouse services over the DOS direct console input, the BIOS
// key status and the mouse driver.
#include "platform/keyboard.h"

#include "pc/pc.h"

MouseRegs mouse_regs;
uint16_t mouse_present = 0;

namespace {

// The pointer as the last reset, show or hide call left it, so that a show
// of a pointer already shown needs no call.
bool pointer_shown = false;

uint8_t direct_console_input() {
    pc::Registers r;
    r.ax = 0x0700;
    pc::int21_dos(r);
    return static_cast<uint8_t>(r.ax);
}

void mouse_function(uint16_t function) {
    mouse_regs.ax = function;
    mouse_call(&mouse_regs);
    pointer_shown = function == 1;  // 0 (reset) and 2 hide it
}

}  // namespace

uint16_t read_key_raw() {
    uint8_t c = direct_console_input();
    if (c != 0) return c;
    // An extended key: its scan code follows, folded into 80h-FFh, so the
    // KeyCode is never 0.
    return static_cast<uint16_t>(direct_console_input() | 0x80);
}

uint16_t key_was_pasted() {
    return pc::last_key_source().pasted ? 1 : 0;
}

uint16_t key_was_text() {
    const pc::KeySource source = pc::last_key_source();
    return source.pasted || source.text ? 1 : 0;
}

uint16_t key_came_alone() {
    return pc::last_key_source().burst ? 0 : 1;
}

void drop_pending_keys() {
    pc::drop_typed_ahead();
}

uint16_t peek_key() {
    pc::Registers r;
    r.ax = 0x0100;
    pc::int16_keyboard(r);
    if (r.zero) return 0;
    return r.ax != 0 ? r.ax : 0xFFFF;
}

bool input_may_be_waiting() {
    return pc::input_pending();
}

void mouse_call(MouseRegs* regs) {
    pc::Registers r;
    r.ax = regs->ax;
    r.bx = regs->bx;
    r.cx = regs->cx;
    r.dx = regs->dx;
    pc::int33_mouse(r);
    regs->ax = r.ax;
    regs->bx = r.bx;
    regs->cx = r.cx;
    regs->dx = r.dx;
}

uint16_t button_presses(uint16_t button) {
    mouse_regs.ax = 5;
    mouse_regs.bx = button;
    mouse_call(&mouse_regs);
    return mouse_regs.bx;
}

void mouse_detect() {
    mouse_function(0);
    if (mouse_regs.ax != 0) {
        mouse_present = 1;
        mouse_show();
    }
}

int16_t mouse_wheel_steps() {
    if (mouse_present != 1) return 0;
    mouse_function(3);
    return static_cast<int8_t>(mouse_regs.bx >> 8);
}

void mouse_show() {
    if (mouse_present == 1 && !pointer_shown) mouse_function(1);
}

void mouse_hide() {
    if (mouse_present == 1) mouse_function(2);
}

void reset_keyboard_state() {
    mouse_regs = MouseRegs{};
    mouse_present = 0;
    pointer_shown = false;
}
