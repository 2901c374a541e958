// The scripted front end: input from a script of events, consumed while the
// program waits for input (busy-time keys also when it polls), virtual time,
// bells counted, and host commands run for real with their output kept.
// Owns the script; the screen is read from the virtual PC by the Scenario.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/front_end.h"

namespace test {

class Scenario;

// Unwinds a program that waits for input when the script is used up.
struct ScriptRanOut {};
// Unwinds a program that called pc::exit_program (through the exit hook).
struct ProgramExited {
    int status;
};

struct ScriptEvent {
    enum Kind { key, key_during_work, click, ticks, interrupt, checkpoint };
    explicit ScriptEvent(Kind k) : kind(k) {}
    Kind kind;
    uint8_t scan_code = 0, character = 0;
    bool pasted = false;  // key: a character of a pasted text
    int button = 0, column = 0, row = 0;
    int count = 0;
    std::function<void(Scenario&)> check;
};

class ScriptedFrontEnd : public pc::FrontEnd {
  public:
    explicit ScriptedFrontEnd(Scenario& owner) : owner_(owner) {}

    void wait_for_input() override;
    void poll_input() override;
    void present() override { ++presents_; }
    void bell() override { ++bells_; }
    int run_child(const char* line) override;
    void close() override { closed_ = true; }

    void append(ScriptEvent event) {
        script_.push_back(std::move(event));
        ask_for_poll_when_due();
    }
    size_t events_left() const { return script_.size() - next_; }
    int bells() const { return bells_; }
    bool closed() const { return closed_; }
    const std::string& child_output() const { return child_output_; }

    // The virtual tick count behind INT 1Ah.
    static uint32_t ticks();
    static void set_ticks(uint32_t ticks);

  private:
    // Delivers one event; false for events that are not input (ticks,
    // checkpoints), after which the wait goes on.
    bool deliver(ScriptEvent& event);
    void ask_for_poll_when_due();

    Scenario& owner_;
    std::vector<ScriptEvent> script_;
    size_t next_ = 0;
    int bells_ = 0;
    int presents_ = 0;
    bool closed_ = false;
    std::string child_output_;
};

}  // namespace test
