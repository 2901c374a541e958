/*
 * Sorts decoded events into immediate breaks and a first-in, first-out queue, which release()
 * drains into the PC until a key finds no room.
 */
#include "pc/terminal/held_input.h"

#include "pc/pc.h"

namespace pc::terminal {

namespace {

constexpr uint8_t control_c = 0x03;

bool on_screen(const TerminalEvent& e) {
    return e.column >= 0 && e.column < screen_columns && e.row >= 0 && e.row < screen_rows;
}

}  // namespace

bool HeldInput::add(const TerminalEvents& events, bool too_small) {
    bool broke = false;
    for (const TerminalEvent& e : events) {
        // A pasted Ctrl-C is text, so it is queued even while the terminal is too small.
        const bool typed_control_c =
            e.kind == TerminalEvent::Kind::key && e.character == control_c && !e.pasted;
        if (e.kind == TerminalEvent::Kind::break_key || (typed_control_c && too_small)) {
            request_break();
            broke = true;
        } else {
            held_.push_back(e);
        }
    }
    return broke;
}

bool HeldInput::release(bool too_small) {
    if (too_small) return false;
    bool delivered = false;
    while (!held_.empty()) {
        const TerminalEvent& e = held_.front();
        if (e.kind == TerminalEvent::Kind::key) {
            // Stopping here, not skipping ahead, keeps a later mouse press from overtaking the
            // waiting key.
            if (key_buffer_room() == 0) break;
            push_key(e.scan_code, e.character,
                     KeySource{.pasted = e.pasted, .text = e.text, .burst = e.burst});
            delivered = true;
        } else if (on_screen(e)) {
            if (e.kind == TerminalEvent::Kind::wheel) {
                // Button 0 is the wheel turned up, which the PC takes as negative.
                push_mouse_wheel(e.button == 0 ? -1 : 1);
            } else {
                push_mouse_press(e.button, e.column, e.row);
            }
            delivered = true;
        }
        // A mouse event off the screen, such as column 80, gets here undelivered and is dropped;
        // `e` dangles after this.
        held_.pop_front();
    }
    return delivered;
}

}  // namespace pc::terminal
