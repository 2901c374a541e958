/*
 * Writes a whole buffer to a descriptor, resuming after short writes and interrupting signals.
 */
#include "media/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

bool write_whole(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        // Zero fails too, else the loop could spin forever.
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pc
