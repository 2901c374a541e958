/*
 * Waits for keys and clicks while running the program's idle work. work_while_idle runs the steps
 * until it has to look for input, and work_until_key repeats that until a key is really there or
 * the work stops; the blocking read then takes over. In wait_for_key pasted keys are read and
 * discarded.
 */
#include "ui/key_wait.h"

#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t fold_to_upper = 0xDF;

IdleStep (*idle_work)() = nullptr;

// 0 for the key just read when it was pasted: a pasted text answers no question.
uint16_t pasted_or_key(uint16_t key) {
    return key_was_pasted() ? 0 : key;
}

// The next key that was typed, not pasted.
uint16_t read_typed_key() {
    for (;;) {
        work_until_key();
        const uint16_t key = read_key_raw();
        if (!key_was_pasted()) return key;
    }
}

}  // namespace

IdleEnd work_until_key() {
    for (;;) {
        const IdleEnd end = work_while_idle();
        // input_may_wait is only a hint, so peek_key settles it before the work is left.
        if (end != IdleEnd::input_may_wait || peek_key()) return end;
    }
}

void set_idle_work(IdleStep (*step)()) {
    idle_work = step;
}

IdleEnd work_while_idle() {
    if (idle_work == nullptr) return IdleEnd::no_work;
    for (;;) {
        const IdleStep step = idle_work();
        if (step == IdleStep::nothing_to_do) return IdleEnd::no_work;
        if (step == IdleStep::just_done) return IdleEnd::work_done;
        // Tested after the step, so a call with work set runs at least one step even when input is
        // waiting.
        if (input_may_be_waiting()) return IdleEnd::input_may_wait;
    }
}

uint16_t wait_for_key(Clicks clicks) {
    sync_hardware_cursor();
    uint16_t key = 0;
    if (clicks == Clicks::ignored || !mouse_present) {
        key = read_typed_key();
    } else {
        // A pasted key comes back as 0 and keeps the loop going; clicks are looked at before keys.
        while (key == 0) {
            work_while_idle();
            if (button_presses(0) != 0)
                key = key_return;
            else if (button_presses(1) != 0)
                key = key_escape;
            else if (peek_key())
                key = pasted_or_key(read_key_raw());
        }
    }
    set_text_cursor_visible(false);
    return key;
}

uint16_t wait_for_answer() {
    drop_pending_keys();
    for (;;) {
        const uint16_t key = wait_for_key(Clicks::ignored);
        // Clearing bit 20h folds y (79h) to Y (59h).
        const bool yes = (key & fold_to_upper) == 'Y';
        if (!yes) return key;
        if (key_came_alone()) return 'Y';
    }
}

uint16_t take_key_press() {
    if (!input_may_be_waiting()) return 0;
    if (mouse_present && (button_presses(0) != 0 || button_presses(1) != 0)) return 1;
    if (peek_key()) {
        read_key_raw();
        return 1;
    }
    return 0;
}
