// What the virtual PC needs from a front end: input, presentation, the bell
// and handing the terminal to a child. Implemented by the terminal front end
// (pc/terminal) and by the scripted front end of the tests.
#pragma once

namespace pc {

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // Waits until input arrives (pushed with push_key / push_mouse_press) or
    // a break is requested; presents the screen before waiting.
    virtual void wait_for_input() = 0;
    // Takes any input that is ready without waiting (key status, mouse query).
    virtual void poll_input() = 0;
    // Shows the text buffer (diffed and rate-limited by the terminal).
    virtual void present() = 0;
    virtual void bell() = 0;
    // Drops input that has arrived but is not delivered yet (a question is
    // about to be asked: its answer must be typed after it).
    virtual void discard_input() {}
    // Runs a host command with the terminal in its normal screen.
    virtual int run_child(const char* line) = 0;
    // Gives the terminal back (idempotent); called on every way out.
    virtual void close() = 0;
};

}  // namespace pc
