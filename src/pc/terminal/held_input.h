// Decoded terminal input on its way into the PC: a break goes through at
// once, keys wait until the keyboard buffer has room (so a paste arrives
// whole and in order), and everything waits while the terminal is too small
// to show what it would act on. Owns the waiting events; writes the PC only
// through push_key, push_mouse_press, push_mouse_wheel and request_break.
#pragma once
#include <deque>

#include "pc/terminal/key_decoder.h"

namespace pc::terminal {

class HeldInput {
  public:
    // Takes decoded events. While `too_small`, a typed Ctrl-C breaks too (it
    // would otherwise wait unseen). True when a break was requested.
    bool add(const TerminalEvents& events, bool too_small);
    // Hands waiting events to the PC in order, as far as there is room and
    // not at all while `too_small`. True when something was delivered.
    bool release(bool too_small);
    void clear() { held_.clear(); }
    const std::deque<TerminalEvent>& waiting() const { return held_; }
    bool empty() const { return held_.empty(); }

  private:
    std::deque<TerminalEvent> held_;
};

}  // namespace pc::terminal
