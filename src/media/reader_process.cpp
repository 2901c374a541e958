// A forked child with its memory and time limited, its standard streams on
// /dev/null (a library's complaints never reach the screen) and its answer,
// its length first, read back through a pipe. Once the whole answer has
// come the child has nothing left to do but exit, and the editor does not
// wait for that (the teardown of its memory): a thread reaps it.
#include "media/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "media/file_io.h"

// In a sanitizer build: the hook a tool sets to run at the process's death
// (a fuzzer saving its input); absent elsewhere.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace pc {

namespace {

// The address space the process uses now: the child's limit is counted from
// it (a sanitizer build reserves terabytes up front).
uint64_t address_space_in_use() {
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0) return 0;
    char text[64] = {};
    const ssize_t n = ::read(statm, text, sizeof text - 1);
    ::close(statm);
    const uint64_t pages = n > 0 ? std::strtoull(text, nullptr, 10) : 0;
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Closes every descriptor from 3 on but `a` and `b` (-1 for none).
void close_all_but(int a, int b) {
    if (a > b) std::swap(a, b);
    unsigned from = 3;
    for (int keep : {a, b}) {
        if (keep < static_cast<int>(from)) continue;
        if (static_cast<unsigned>(keep) > from) ::close_range(from, keep - 1U, 0);
        from = keep + 1U;
    }
    ::close_range(from, ~0U, 0);
}

[[noreturn]] void run_child(const std::function<bool(std::vector<uint8_t>&)>& work,
                            const ReaderLimits& limits, uint64_t in_use, int out, int kept,
                            pid_t parent) {
    // Only the pipe and the descriptor given stay open, first of all: one
    // that holds an image's lock must not outlive the editor in a child it
    // left behind.
    close_all_but(out, kept);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The editor may have died before the request to follow it was made.
    if (::getppid() != parent) ::_exit(1);
    // A sanitizer's report inside the child ends the child alone: nothing
    // hooked on the editor's death runs for it.
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
    // A crash ends the child by its signal, for the parent to name.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGFPE, SIGSEGV, SIGBUS, SIGILL})
        ::signal(s, SIG_DFL);
    int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    if (null > 2) ::close(null);
    rlimit memory{in_use + limits.memory, in_use + limits.memory};
    ::setrlimit(RLIMIT_AS, &memory);
    rlimit cpu{limits.seconds, limits.seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    std::vector<uint8_t> answer;
    bool ok = work(answer);
    const uint64_t length_sent = answer.size();
    ok = ok &&
         write_whole(out, reinterpret_cast<const uint8_t*>(&length_sent), sizeof length_sent) &&
         write_whole(out, answer);
    ::_exit(ok ? 0 : 1);
}

int64_t now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// How the child's answer ended: all the bytes it announced came, the pipe
// closed before them, or it was cut off (the deadline passed, or more was
// announced than the parent takes).
enum class AnswerEnd { whole, short_of_it, cut_off };

// Reads up to `length` bytes into `into` until they have all come or the
// pipe closes (`got` says how many came); false when the deadline passes or
// the read fails.
bool read_within(int in, int64_t deadline, uint8_t* into, size_t length, size_t& got) {
    got = 0;
    while (got < length) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{in, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(in, into + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The child's answer: its length, then that many bytes. The answer is
// allocated once at the length announced (growing it as it arrived copied
// it and faulted in fresh pages at every doubling).
AnswerEnd read_answer(int in, const ReaderLimits& limits, std::vector<uint8_t>& answer) {
    const int64_t deadline = now_ms() + int64_t{limits.seconds} * 1000;
    uint64_t length = 0;
    size_t got = 0;
    if (!read_within(in, deadline, reinterpret_cast<uint8_t*>(&length), sizeof length, got))
        return AnswerEnd::cut_off;
    if (got < sizeof length) return AnswerEnd::short_of_it;
    if (length > limits.answer) return AnswerEnd::cut_off;
    answer.resize(static_cast<size_t>(length));
    if (!read_within(in, deadline, answer.data(), answer.size(), got)) return AnswerEnd::cut_off;
    return got < answer.size() ? AnswerEnd::short_of_it : AnswerEnd::whole;
}

std::string reason_of(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        return name != nullptr ? std::string("SIG") + name
                               : "signal " + std::to_string(WTERMSIG(status));
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

void wait_for(pid_t child, int& status) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// A child that has answered whole is reaped as it ends, off the editor's way
// (waited for here when no thread can be had).
void reap_later(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != 0) return;
    try {
        std::thread([child] {
            int ended = 0;
            wait_for(child, ended);
        }).detach();
    } catch (const std::system_error&) {
        wait_for(child, status);
    }
}

}  // namespace

bool run_in_reader(const std::function<bool(std::vector<uint8_t>& answer)>& work,
                   const ReaderLimits& limits, std::vector<uint8_t>& answer, std::string& failure,
                   int kept) {
    answer.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);  // fewer trips for a whole disc's answer
    const uint64_t in_use = address_space_in_use();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        run_child(work, limits, in_use, fds[1], kept, parent);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        failure = std::string("cannot start: ") + std::strerror(errno);
        return false;
    }
    const AnswerEnd end = read_answer(fds[0], limits, answer);
    ::close(fds[0]);
    if (end == AnswerEnd::whole) {
        reap_later(child);
        return true;
    }
    const bool answered = end != AnswerEnd::cut_off;
    if (!answered) ::kill(child, SIGKILL);
    int status = 0;
    wait_for(child, status);
    failure = answered || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL
                  ? reason_of(status)
                  : "SIGKILL, no answer within " + std::to_string(limits.seconds) + " s";
    answer.clear();
    return false;
}

}  // namespace pc
