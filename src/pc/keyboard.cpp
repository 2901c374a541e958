// The BIOS keyboard buffer with its status service, the mouse driver and the
// pending-input flag. The buffers are filled by the front end (push_key,
// push_mouse_press) on the program's thread; a poll may be asked for from any
// thread.
#include <algorithm>
#include <atomic>

#include "pc/front_end.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

// Larger than the PC's 15 words; the terminal front end holds keys back
// until there is room, so a paste arrives whole. Keys pushed beyond it are
// dropped, as the BIOS drops them.
constexpr int buffer_words = 64;

uint16_t key_words[buffer_words];
KeySource key_sources[buffer_words];
int key_head = 0;
int key_count = 0;
KeySource last_taken_source;

constexpr int mouse_buttons = 2;
constexpr int units_per_cell = 8;

struct ButtonPresses {
    uint16_t count = 0;
    uint16_t x = 0, y = 0;  // position of the last press, driver units
};

bool mouse_installed = true;
bool pointer_shown = false;
ButtonPresses presses[mouse_buttons];
int wheel_steps = 0;  // since the last position query; negative is up
std::atomic<bool> poll_requested{true};

void poll_front_end() {
    if (FrontEnd* f = front_end()) f->poll_input();
}

void mouse_reset(Registers& r) {
    for (ButtonPresses& p : presses) p = ButtonPresses{};
    pointer_shown = false;
    r.ax = 0xFFFF;
    r.bx = mouse_buttons;
}

// Function 3 with the wheel extension: BH the wheel's steps since the last
// call (signed), BL the buttons held (none: presses arrive as events).
void mouse_position(Registers& r) {
    poll_front_end();
    const int steps = std::clamp(wheel_steps, -128, 127);
    wheel_steps = 0;
    r.bx = static_cast<uint16_t>(static_cast<uint8_t>(steps) << 8);
    r.cx = presses[0].x;
    r.dx = presses[0].y;
    detail::note_poll(steps != 0);
}

void mouse_press_information(Registers& r) {
    poll_front_end();
    int button = r.bx < mouse_buttons ? r.bx : 0;
    ButtonPresses& p = presses[button];
    r.ax = 0;  // no button held down now: presses arrive as events
    r.bx = p.count;
    r.cx = p.x;
    r.dx = p.y;
    p.count = 0;
    detail::note_poll(r.bx != 0);
}

}  // namespace

void push_key(uint8_t scan_code, uint8_t character, KeySource source) {
    if (key_count == buffer_words) return;
    const int slot = (key_head + key_count) % buffer_words;
    key_words[slot] = static_cast<uint16_t>(scan_code << 8 | character);
    key_sources[slot] = source;
    ++key_count;
}

int key_buffer_room() {
    return buffer_words - key_count;
}

KeySource last_key_source() {
    return last_taken_source;
}

void drop_typed_ahead() {
    if (FrontEnd* f = front_end()) f->discard_input();
    key_head = 0;
    key_count = 0;
    for (ButtonPresses& p : presses) p.count = 0;
    wheel_steps = 0;
    detail::drop_pending_scan();
}

void push_mouse_press(int button, int column, int row) {
    if (button < 0 || button >= mouse_buttons) return;
    ButtonPresses& p = presses[button];
    if (p.count != 0xFFFF) ++p.count;
    p.x = static_cast<uint16_t>(column * units_per_cell);
    p.y = static_cast<uint16_t>(row * units_per_cell);
}

void push_mouse_wheel(int steps) {
    wheel_steps = std::clamp(wheel_steps + steps, -1000, 1000);
}

bool input_pending() {
    if (key_count != 0 || presses[0].count != 0 || presses[1].count != 0 || break_requested())
        return true;
    return poll_requested.load(std::memory_order_relaxed) &&
           poll_requested.exchange(false, std::memory_order_relaxed);
}

void request_poll() {
    poll_requested.store(true, std::memory_order_relaxed);
}

void set_mouse_installed(bool installed) {
    mouse_installed = installed;
}
bool mouse_pointer_shown() {
    return pointer_shown;
}

void int16_keyboard(Registers& r) {
    detail::enter_service(detail::Service::poll);
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == 0x05) {  // store a key: CH scan code, CL character; AL 1 when full
        bool full = key_count == buffer_words;
        push_key(static_cast<uint8_t>(r.cx >> 8), static_cast<uint8_t>(r.cx));
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | (full ? 1 : 0));
        return;
    }
    if (function != 0x01 && function != 0x11) return;
    poll_front_end();
    r.zero = !detail::key_waiting();
    if (!r.zero) r.ax = key_words[key_head];
    detail::note_poll(!r.zero);
}

void int33_mouse(Registers& r) {
    detail::enter_service(detail::Service::poll);
    if (!mouse_installed) return;
    switch (r.ax) {
        case 0:
            mouse_reset(r);
            break;
        case 1:
            pointer_shown = true;
            break;
        case 2:
            pointer_shown = false;
            break;
        case 3:
            mouse_position(r);
            break;
        case 5:
            mouse_press_information(r);
            break;
        default:
            break;
    }
}

namespace detail {

bool key_waiting() {
    return key_count != 0;
}

uint16_t take_key() {
    uint16_t word = key_words[key_head];
    last_taken_source = key_sources[key_head];
    key_head = (key_head + 1) % buffer_words;
    --key_count;
    return word;
}

void reset_keyboard() {
    key_head = 0;
    key_count = 0;
    last_taken_source = KeySource{};
    mouse_installed = true;
    pointer_shown = false;
    for (ButtonPresses& p : presses) p = ButtonPresses{};
    wheel_steps = 0;
    poll_requested.store(true);
}

}  // namespace detail

}  // namespace pc
