// The timer: the tick count since midnight (INT 1Ah), the timer interrupt
// that calls the handler in vector 1Ch, and the binary's timer thread.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

constexpr uint8_t tick_vector = 0x1C;
constexpr uint32_t ticks_per_day = 0x1800B0;  // 1573040
// The PC's timer runs at 1193182 Hz / 65536.
constexpr double ticks_per_second = 1193182.0 / 65536.0;

std::atomic<uint32_t (*)()> tick_source{real_ticks_since_midnight};
thread_local bool interrupt_running = false;

std::thread timer_thread;
std::mutex timer_mutex;
std::condition_variable timer_wake;
bool timer_stopping = false;

void run_timer() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / ticks_per_second));
    auto next = clock::now() + period;
    std::unique_lock<std::mutex> lock(timer_mutex);
    while (!timer_stopping) {
        if (timer_wake.wait_until(lock, next, [] { return timer_stopping; })) break;
        next += period;
        // After a long stall (a suspended process) start again from now
        // rather than firing the missed ticks in a burst.
        if (clock::now() > next + 8 * period) next = clock::now() + period;
        lock.unlock();
        timer_interrupt();
        lock.lock();
    }
}

}  // namespace

uint32_t real_ticks_since_midnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                     static_cast<double>(now.tv_nsec) / 1e9;
    uint32_t ticks = static_cast<uint32_t>(seconds * ticks_per_second);
    return ticks < ticks_per_day ? ticks : ticks_per_day - 1;
}

void set_tick_source(uint32_t (*ticks_since_midnight)()) {
    tick_source.store(ticks_since_midnight != nullptr ? ticks_since_midnight
                                                      : real_ticks_since_midnight);
}

void int1a_timer(Registers& r) {
    detail::enter_service(detail::Service::other);
    if ((r.ax >> 8) != 0x00) return;
    uint32_t ticks = tick_source.load()();
    r.cx = static_cast<uint16_t>(ticks >> 16);
    r.dx = static_cast<uint16_t>(ticks);
    r.ax = r.ax & 0xFF00;  // AL 0: midnight not passed
}

void timer_interrupt() {
    request_poll();
    InterruptHandler handler = handler_from_address(detail::vector_at(tick_vector));
    if (handler == nullptr) return;
    struct Running {
        bool outer = interrupt_running;
        Running() { interrupt_running = true; }
        ~Running() { interrupt_running = outer; }
    } running;
    handler();
}

void start_timer_thread() {
    if (timer_thread.joinable()) return;
    timer_stopping = false;
    // The thread starts with the terminal's signals blocked, so that they
    // are always taken by the program's thread.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGQUIT}) sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    timer_thread = std::thread(run_timer);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_timer_thread() {
    if (!timer_thread.joinable() || timer_thread.get_id() == std::this_thread::get_id()) return;
    {
        std::lock_guard<std::mutex> guard(timer_mutex);
        timer_stopping = true;
    }
    timer_wake.notify_all();
    timer_thread.join();
}

namespace detail {

bool in_interrupt() {
    return interrupt_running;
}

void reset_timer() {
    tick_source.store(real_ticks_since_midnight);
}

}  // namespace detail

}  // namespace pc
