#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media/drive.h"
#include "media/journal_file.h"
#include "pc/cp437.h"
#include "pc/pc.h"

namespace {

constexpr int drive_letters = 16;

}  // namespace

int16_t host_file_name(const char* typed, char* host, uint16_t capacity) {
    uint16_t length = 0;
    for (const char* at = typed; *at != 0; ++at) {
        const uint8_t c = static_cast<uint8_t>(*at);
        if (c < 0x20 || c == 0x7F) return -1;
        char bytes[3];
        const int count = pc::encode_utf8(c < 0x80 ? c : pc::cp437_unicode[c], bytes);
        if (length + count >= capacity) return -1;
        std::memcpy(host + length, bytes, static_cast<size_t>(count));
        length = static_cast<uint16_t>(length + count);
    }
    host[length] = 0;
    return static_cast<int16_t>(length);
}

char drive_of_host_file(dev_t device, ino_t inode) {
    for (int letter = 0; letter < drive_letters; ++letter) {
        const pc::Drive* drive = pc::drive_at(letter);
        if (drive != nullptr && drive->same_file(device, inode))
            return static_cast<char>('A' + letter);
    }
    return 0;
}

bool is_undo_journal(const char* name) {
    return pc::holds_journal(name);
}

// The opens below never wait: O_NONBLOCK makes opening a FIFO return at once (a
// FIFO with no writer opens for reading, one with no reader fails with
// ENXIO), and the descriptor's type is checked before any read or cut.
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

std::FILE* append_regular_file(const char* name, bool& not_regular) {
    return open_checked(name, O_WRONLY | O_CREAT | O_APPEND, "ab", false, not_regular);
}
