// The host side of exec: one command line through the user's shell, as the
// DOS command runner starts its interpreter.
#include <fcntl.h>
#include <pthread.h>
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

// Makes `group` the terminal's foreground group. Taking the terminal back
// is done from the background, where SIGTTOU would stop this process.
void set_foreground(pid_t group) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(STDIN_FILENO, group);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The terminal is the child's while it runs, when this process has it.
bool owns_terminal() {
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// The child was stopped from the terminal (Ctrl-Z): this process stops too,
// with the terminal back, so that the shell that started it has the job;
// once continued, so is the child. An orphaned process group (no shell to
// continue it) is not stopped, and the child simply goes on.
void stop_with_child(pid_t group, bool terminal) {
    if (terminal) set_foreground(getpgrp());
    struct sigaction stop {
    }, old{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &old);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &old, nullptr);
    if (terminal) set_foreground(group);
    ::kill(-group, SIGCONT);
}

// Waits for the child, passing a terminating signal that arrives on to its
// whole process group (the commands its shell started, too).
bool wait_for_child(pid_t child, bool terminal, int& status) {
    bool passed_on = false;
    for (;;) {
        const int pending = break_signal();
        if (!passed_on && is_terminating(pending)) {
            ::kill(-child, pending);
            ::kill(-child, SIGCONT);  // a stopped group would not see it
            passed_on = true;
        }
        // Polled, so that a signal arriving just before a blocking wait
        // cannot slip by unforwarded.
        const pid_t ended = waitpid(child, &status, WNOHANG | WUNTRACED);
        if (ended == child && WIFSTOPPED(status)) {
            stop_with_child(child, terminal);
            continue;
        }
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
        // A process group of its own, which a terminating signal reaches whole.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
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
    // The child's group takes the terminal before it runs, so that it can
    // read it and the keyboard's signals are its own.
    const bool terminal = output == nullptr && owns_terminal();
    if (terminal) posix_spawn_file_actions_addtcsetpgrp_np(&setup.actions, STDIN_FILENO);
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
    const bool waited = wait_for_child(child, terminal, status);
    if (terminal) set_foreground(getpgrp());
    if (!waited) return -1;
    return exit_status(status);
}

}  // namespace pc
