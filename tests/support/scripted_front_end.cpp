/*
 * Plays a script of events into the virtual PC. A wait delivers events in order until one counts
 * as input, while a poll takes nothing but a busy-time key that is next in line. Both advance the
 * same position, so script order holds across waits and polls. The tick count belongs to the
 * process, not to one front end, so it carries over to the next unless set_ticks is called.
 */
#include "support/scripted_front_end.h"

#include "pc/pc.h"

namespace test {

namespace {

uint32_t virtual_ticks = 0;

}  // namespace

uint32_t ScriptedFrontEnd::ticks() {
    return virtual_ticks;
}
void ScriptedFrontEnd::set_ticks(uint32_t ticks) {
    virtual_ticks = ticks;
}

bool ScriptedFrontEnd::deliver(ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::key:
        case ScriptEvent::key_during_work:
            pc::push_key(e.scan_code, e.character, pc::KeySource{.pasted = e.pasted});
            return true;
        case ScriptEvent::click:
            pc::push_mouse_press(e.button, e.column, e.row);
            return true;
        case ScriptEvent::interrupt:
            pc::request_break();
            return true;
        case ScriptEvent::ticks:
            for (int i = 0; i < e.count; ++i) {
                ++virtual_ticks;
                pc::timer_interrupt();
            }
            return false;
        case ScriptEvent::checkpoint:
            if (e.check) e.check(owner_);
            return false;
    }
    return false;
}

void ScriptedFrontEnd::wait_for_input() {
    for (;;) {
        // Tested before each delivery, so ticks and checkpoints at the end of the script still
        // take effect before the unwinding.
        if (next_ == script_.size()) throw ScriptRanOut{};
        if (deliver(script_[next_++])) break;
    }
    ask_for_poll_when_due();
}

void ScriptedFrontEnd::poll_input() {
    if (next_ < script_.size() && script_[next_].kind == ScriptEvent::key_during_work)
        deliver(script_[next_++]);
    ask_for_poll_when_due();
}

// A key of the busy time next in the script is input waiting for a poll.
void ScriptedFrontEnd::ask_for_poll_when_due() {
    if (next_ < script_.size() && script_[next_].kind == ScriptEvent::key_during_work)
        pc::request_poll();
}

int ScriptedFrontEnd::run_child(const char* line) {
    return pc::run_shell(line, &child_output_);
}

}  // namespace test
