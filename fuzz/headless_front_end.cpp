/*
 * Feeds fuzz bytes to the program as keys, one per wait. When they and the spare Returns run out,
 * wait_for_input throws through the program code to run_program_code, which reports false. Set the
 * keys before running program code.
 */
#include "headless_front_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "pc/pc.h"

namespace fuzz {

namespace {

constexpr uint8_t return_character = 0x0D;
// 12:00:00 on the tick clock, so every run sees the same time.
constexpr uint32_t noon_ticks = 786521;

uint32_t fixed_ticks() {
    return noon_ticks;
}

[[noreturn]] void unwind_exit(int status) {
    throw ProgramEnded{status};
}

// Bytes from 80h up become a scan code with character 0: C8h gives scan 48h. Both 00h and 80h give
// scan 0, character 0.
void push_fuzz_key(uint8_t byte) {
    if (byte == 0)
        pc::push_key(0x00, 0);
    else if (byte < 0x80)
        pc::push_key(0x00, byte);
    else
        pc::push_key(static_cast<uint8_t>(byte & 0x7F), 0);
}

}  // namespace

// Keeps the pointer without copying, so the keys must outlive the run. Rewinding next_ lets one
// front end serve many runs.
void HeadlessFrontEnd::set_keys(const uint8_t* keys, size_t count, int spare_returns) {
    keys_ = keys;
    count_ = count;
    next_ = 0;
    spare_returns_ = spare_returns;
}

void HeadlessFrontEnd::wait_for_input() {
    if (next_ < count_) {
        push_fuzz_key(keys_[next_++]);
        return;
    }
    if (spare_returns_ > 0) {
        --spare_returns_;
        pc::push_key(0x1C, return_character);
        return;
    }
    // Returning without a key could leave the caller waiting forever.
    throw InputUsedUp{};
}

uint8_t ByteDrive::read(uint64_t offset, void* buffer, size_t length) {
    if (offset > size_ || length > size_ - offset) return pc::status_sector_not_found;
    std::memcpy(buffer, bytes_ + offset, length);
    return pc::status_ok;
}

void start_run(HeadlessFrontEnd& front_end) {
    pc::reset();
    reset_program_state();
    pc::attach_front_end(&front_end);
    pc::set_exit_hook(unwind_exit);
    pc::set_tick_source(fixed_ticks);
    pc::keep_console_output(false);
}

bool run_program_code(const std::function<void()>& code) {
    try {
        code();
        return true;
    } catch (const InputUsedUp&) {
        return false;
    } catch (const ProgramEnded&) {
        return false;
    }
}

void end_run() {
    run_program_code([] { reset_program_state(); });
    pc::reset();
}

// Aborts instead of throwing, so run_program_code cannot swallow a failed property.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
