// The PC's core: the vector table, the break flag, the front end in use,
// the end of the program and the power-on reset of every part.
#include "pc/pc.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/front_end.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

constexpr uint8_t tick_vector = 0x1C;
constexpr uint8_t diskette_vector = 0x1E;

// The standard 1.44 MB diskette table, then the first sector number and the
// number of heads.
constexpr uint8_t power_on_parameters[parameter_table_size] = {
    0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x08, 0x01, 0x02};

uint8_t bios_parameters[parameter_table_size];
std::atomic<void*> vectors[256];

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t break_signal_number = 0;
BreakHandler break_handler = nullptr;
ExitHook exit_hook = nullptr;
FrontEnd* current_front_end = nullptr;
int empty_polls = 0;

void do_nothing_tick() {}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void* handler_address(InterruptHandler h) {
    return reinterpret_cast<void*>(h);
}

InterruptHandler handler_from_address(void* address) {
    return reinterpret_cast<InterruptHandler>(address);
}

const uint8_t* bios_parameter_table() {
    return bios_parameters;
}

BreakHandler set_break_handler(BreakHandler handler) {
    BreakHandler old = break_handler;
    break_handler = handler;
    return old;
}

void request_break() {
    break_flag = 1;
}

void request_break_for_signal(int signal_number) {
    break_signal_number = signal_number;
    break_flag = 1;
}

int break_signal() {
    return break_flag != 0 ? break_signal_number : 0;
}

bool break_requested() {
    return break_flag != 0;
}

void check_break() {
    if (break_flag == 0 || detail::in_interrupt()) return;
    break_flag = 0;
    break_signal_number = 0;
    // Without a handler of the program's, a break ends the program, as the
    // system's own Ctrl-C handler does.
    if (break_handler == nullptr) exit_program(1);
    break_handler(SIGINT);
}

void set_exit_hook(ExitHook hook) {
    exit_hook = hook;
}

void exit_program(int status) {
    stop_timer_thread();
    if (current_front_end != nullptr) current_front_end->close();
    if (exit_hook != nullptr) exit_hook(status);
    write_all(STDERR_FILENO, console_text(2));
    // Drives are closed here, in the program's thread, on every way out:
    // containers commit at close and their servers end with them.
    detail::reset_discs();
    std::exit(status);
}

void attach_front_end(FrontEnd* front_end) {
    current_front_end = front_end;
}
FrontEnd* front_end() {
    return current_front_end;
}

void reset() {
    stop_timer_thread();
    std::memcpy(bios_parameters, power_on_parameters, sizeof bios_parameters);
    for (auto& v : vectors) v.store(nullptr);
    vectors[tick_vector].store(handler_address(do_nothing_tick));
    vectors[diskette_vector].store(bios_parameters);
    break_flag = 0;
    break_signal_number = 0;
    break_handler = nullptr;
    exit_hook = nullptr;
    current_front_end = nullptr;
    empty_polls = 0;
    detail::reset_video();
    detail::reset_keyboard();
    detail::reset_timer();
    detail::reset_discs();
    detail::reset_console();
}

namespace detail {

void* vector_at(uint8_t number) {
    return vectors[number].load();
}
void set_vector_at(uint8_t number, void* address) {
    vectors[number].store(address);
}

void enter_service(Service kind) {
    if (in_interrupt()) return;
    check_break();
    if (kind == Service::work) empty_polls = 0;
}

FrontEnd& required_front_end() {
    if (current_front_end == nullptr) {
        static const char message[] = "virtual PC: input wanted with no front end attached\n";
        write_all(STDERR_FILENO, message);
        exit_program(3);
    }
    return *current_front_end;
}

void note_poll(bool found) {
    if (in_interrupt()) return;
    if (found) {
        empty_polls = 0;
        return;
    }
    if (++empty_polls < idle_poll_limit) return;
    empty_polls = 0;
    required_front_end().wait_for_input();
}

void wait_for_key() {
    for (;;) {
        check_break();
        if (key_waiting()) break;
        required_front_end().wait_for_input();
    }
    empty_polls = 0;
}

}  // namespace detail

}  // namespace pc
