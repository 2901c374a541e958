// The host side of exec: one command line through the user's shell, as the
// DOS command runner starts its interpreter.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "pc/pc.h"

extern char** environ;

namespace pc {

namespace {

const char* shell_path() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

volatile sig_atomic_t interrupted_from_outside = 0;

// SIGINT while the child runs: typed at the terminal (sent by the kernel to
// the whole foreground group) it is the child's alone; sent to us by another
// process it ends the program once the child is done.
void note_outside_interrupt(int, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code != SI_KERNEL) interrupted_from_outside = 1;
}

// While the child runs, the keyboard's interrupt and quit signals are the
// child's business alone, as the C library's system() arranges it.
struct ParentIgnoresInterrupts {
    struct sigaction old_int {
    }, old_quit{};
    ParentIgnoresInterrupts() {
        interrupted_from_outside = 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGQUIT, &ignore, &old_quit);
        struct sigaction noting {};
        noting.sa_sigaction = note_outside_interrupt;
        noting.sa_flags = SA_SIGINFO;
        sigemptyset(&noting.sa_mask);
        sigaction(SIGINT, &noting, &old_int);
    }
    ~ParentIgnoresInterrupts() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        if (interrupted_from_outside != 0) request_break_for_signal(SIGINT);
    }
};

bool is_terminating(int signal_number) {
    return signal_number == SIGTERM || signal_number == SIGHUP;
}

// Waits for the child, passing a terminating signal that arrives on to it.
bool wait_for_child(pid_t child, int& status) {
    bool passed_on = false;
    for (;;) {
        const int pending = break_signal();
        if (!passed_on && is_terminating(pending)) {
            ::kill(child, pending);
            passed_on = true;
        }
        // Polled, so that a signal arriving just before a blocking wait
        // cannot slip by unforwarded.
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return true;
        if (ended < 0 && errno != EINTR) return false;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return wait_status;
}

void collect(int fd, std::string& output) {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            output.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

int run_shell(const char* line, std::string* output) {
    const char* shell = shell_path();
    char dash_c[] = "-c";
    char* argv[] = {const_cast<char*>(shell), dash_c, const_cast<char*>(line), nullptr};
    SpawnSetup setup;
    int pipe_fds[2] = {-1, -1};
    if (output != nullptr) {
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 2);
    }
    ParentIgnoresInterrupts ignoring;
    pid_t child = -1;
    int error = posix_spawnp(&child, shell, &setup.actions, &setup.attributes, argv, environ);
    if (output != nullptr) {
        ::close(pipe_fds[1]);
        if (error == 0) collect(pipe_fds[0], *output);
        ::close(pipe_fds[0]);
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    int status = 0;
    if (!wait_for_child(child, status)) return -1;
    return exit_status(status);
}

}  // namespace pc
