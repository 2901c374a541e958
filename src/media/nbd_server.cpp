// Starting qemu-nbd through socket activation (LISTEN_FDS=1, the listening
// socket as descriptor 3), as libnbd would, but on an abstract socket of our
// own instead of one in a temporary folder.
#include "media/nbd_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace pc {

namespace {

constexpr int activated_descriptor = 3;  // the first socket of socket activation
constexpr char pid_variable[] = "LISTEN_PID=";
constexpr auto linger_limit = std::chrono::seconds(10);

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool is_activation_variable(const char* entry) {
    return std::strncmp(entry, "LISTEN_", 7) == 0;
}

// A listening socket bound to an address the kernel picks in the abstract
// namespace; `address` and `length` are where to connect.
int listen_abstract(sockaddr_un& address, socklen_t& length, std::string& error) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("cannot make a socket");
        return -1;
    }
    address = {};
    address.sun_family = AF_UNIX;
    length = sizeof address;
    // Binding with only the family asks for an automatic abstract address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = system_error("cannot listen on a socket");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Decimal digits of `value` into `out`, in the child after fork, where only
// async-signal-safe work may be done.
void write_decimal(long value, char* out) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
}

// The child's side of fork: the socket as descriptor 3, output to the memory
// file, its own process group (so that the terminal's signals stay with the
// editor), then qemu-nbd. Nothing here allocates.
[[noreturn]] void become_server(const char* program, char* const* argv, char* const* envp,
                                char* pid_slot, int listener, int output, int null_input) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);
    if (::dup2(null_input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) ::_exit(127);
    if (listener == activated_descriptor)
        ::fcntl(listener, F_SETFD, 0);
    else if (::dup2(listener, activated_descriptor) < 0)
        ::_exit(127);
    write_decimal(static_cast<long>(::getpid()), pid_slot);
    ::execve(program, argv, envp);
    ::_exit(127);
}

}  // namespace

NbdServer::~NbdServer() {
    stop();
}

int NbdServer::start(const std::string& program, const std::vector<std::string>& arguments,
                     std::string& error) {
    output_ = ::memfd_create("qemu-nbd output", MFD_CLOEXEC);
    int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    sockaddr_un address{};
    socklen_t length = 0;
    int listener = output_ >= 0 && null_input >= 0 ? listen_abstract(address, length, error) : -1;
    if (listener < 0) {
        if (error.empty()) error = system_error("cannot start " + program);
        if (null_input >= 0) ::close(null_input);
        return -1;
    }

    // Everything the child needs is made before fork.
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string pid_entry = std::string(pid_variable) + std::string(24, '\0');
    std::string fds_entry = "LISTEN_FDS=1";
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!is_activation_variable(*e)) envp.push_back(*e);
    envp.push_back(pid_entry.data());
    envp.push_back(fds_entry.data());
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0)
        become_server(program.c_str(), argv.data(), envp.data(),
                      pid_entry.data() + sizeof pid_variable - 1, listener, output_, null_input);
    ::close(null_input);
    if (pid_ < 0) {
        error = system_error("cannot start " + program);
        ::close(listener);
        return -1;
    }
    // The connection waits in the listening socket's queue until the server
    // accepts it; the server alone holds the listening socket from here on.
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool connected =
        client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(listener);
    if (!connected) {
        error = system_error("cannot connect to " + program);
        if (client >= 0) ::close(client);
        ::kill(pid_, SIGTERM);
        stop();
        return -1;
    }
    return client;
}

void NbdServer::stop() {
    if (pid_ > 0) {
        int status = 0;
        pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        // The server's end is awaited on a descriptor of the process, woken
        // the moment it exits; without one, by polling.
        const int process = ended == 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
        if (process >= 0) {
            pollfd end{process, POLLIN, 0};
            const int limit = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(linger_limit).count());
            while (::poll(&end, 1, limit) < 0 && errno == EINTR) {
            }
            ::close(process);
            ended = ::waitpid(pid_, &status, WNOHANG);
        }
        const auto deadline = std::chrono::steady_clock::now() + linger_limit;
        while (ended == 0 && process < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended = ::waitpid(pid_, &status, WNOHANG);
        }
        if (ended == 0) {
            ::kill(pid_, SIGTERM);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    if (output_ >= 0) ::close(output_);
    output_ = -1;
}

void NbdServer::end_now() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

uint64_t NbdServer::output_size() const {
    struct stat st;
    return output_ >= 0 && ::fstat(output_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string NbdServer::first_message(uint64_t from) const {
    if (output_ < 0) return "";
    char text[512];
    ssize_t n = ::pread(output_, text, sizeof text - 1, static_cast<off_t>(from));
    if (n <= 0) return "";
    std::string line(text, static_cast<size_t>(n));
    line = line.substr(0, line.find('\n'));
    // qemu-nbd opens its messages with its own name.
    const std::string own_name = "qemu-nbd: ";
    if (line.compare(0, own_name.size(), own_name) == 0) line.erase(0, own_name.size());
    return line;
}

}  // namespace pc
