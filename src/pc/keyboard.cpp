// The BIOS keyboard buffer with its status service, the mouse driver and the
// pending-input flag. The buffers are filled by the front end (push_key,
// push_mouse_press) on the program's thread; a poll may be asked for from any
// thread.
#include <atomic>

#include "pc/front_end.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

// Larger than the PC's 15 words so that a pasted burst of keys survives;
// keys beyond it are dropped, as the BIOS drops them.
constexpr int buffer_words = 64;

uint16_t key_words[buffer_words];
int key_head = 0;
int key_count = 0;

constexpr int mouse_buttons = 2;
constexpr int units_per_cell = 8;

struct ButtonPresses {
    uint16_t count = 0;
    uint16_t x = 0, y = 0;  // position of the last press, driver units
};

bool mouse_installed = true;
bool pointer_shown = false;
ButtonPresses presses[mouse_buttons];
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

void push_key(uint8_t scan_code, uint8_t character) {
    if (key_count == buffer_words) return;
    key_words[(key_head + key_count) % buffer_words] =
        static_cast<uint16_t>(scan_code << 8 | character);
    ++key_count;
}

void push_mouse_press(int button, int column, int row) {
    if (button < 0 || button >= mouse_buttons) return;
    ButtonPresses& p = presses[button];
    if (p.count != 0xFFFF) ++p.count;
    p.x = static_cast<uint16_t>(column * units_per_cell);
    p.y = static_cast<uint16_t>(row * units_per_cell);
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
    key_head = (key_head + 1) % buffer_words;
    --key_count;
    return word;
}

void reset_keyboard() {
    key_head = 0;
    key_count = 0;
    mouse_installed = true;
    pointer_shown = false;
    for (ButtonPresses& p : presses) p = ButtonPresses{};
    poll_requested.store(true);
}

}  // namespace detail

}  // namespace pc
