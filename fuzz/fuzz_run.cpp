/*
 * Brackets one fuzz run. start_run resets the PC and program state and installs the hooks,
 * run_program_code turns the two unwinding exceptions into false, and end_run resets both again.
 */
#include "fuzz_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "pc/pc.h"

namespace fuzz {

namespace {

// 12:00:00 on the tick clock, so every run sees the same time.
constexpr uint32_t noon_ticks = 786521;

uint32_t fixed_ticks() {
    return noon_ticks;
}

// Must not return to the program; throwing keeps the process alive for the next input.
[[noreturn]] void unwind_exit(int status) {
    throw ProgramEnded{status};
}

}  // namespace

uint8_t ByteDrive::read(uint64_t offset, void* buffer, size_t length) {
    // Subtracting avoids the wrap that offset + length could have; offset == size_ passes only
    // with length 0.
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
    // Caught here, so an unwind during the reset cannot skip pc::reset.
    run_program_code([] { reset_program_state(); });
    pc::reset();
}

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
