// The opens never wait: O_NONBLOCK makes opening a FIFO return at once (a
// FIFO with no writer opens for reading, one with no reader fails with
// ENXIO), and the descriptor's type is checked before any read or cut.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool names_non_file(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

// The descriptor as a stream if it is a regular file (blocking again).
std::FILE* stream_of_regular(int fd, const char* mode, bool cut, bool& not_regular) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        not_regular = true;
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (cut && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

std::FILE* open_checked(const char* name, int flags, const char* mode, bool cut,
                        bool& not_regular) {
    not_regular = names_non_file(name);
    if (not_regular) return nullptr;
    const int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // A FIFO that appeared since the check, without a reader.
        if (errno == ENXIO) not_regular = names_non_file(name);
        return nullptr;
    }
    return stream_of_regular(fd, mode, cut, not_regular);
}

}  // namespace

std::FILE* open_regular_file(const char* name, bool& not_regular) {
    return open_checked(name, O_RDONLY, "rb", false, not_regular);
}

std::FILE* create_regular_file(const char* name, bool& not_regular) {
    return open_checked(name, O_WRONLY | O_CREAT, "wb", true, not_regular);
}
