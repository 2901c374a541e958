// The floor a whole-disc search is measured against: the image read() in
// chunks of 1 MiB and searched with memmem, nothing else. Prints the byte
// offset of the first match, or "not found". Usage: read-floor IMAGE TEXT
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || argv[2][0] == '\0') {
        std::fputs("usage: read-floor IMAGE TEXT\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t length = strlen(argv[2]);
    const size_t chunk = 1 << 20;
    // The last length - 1 bytes of a chunk are kept before the next one, so
    // that a match across the boundary is found.
    std::vector<char> buffer(chunk + length);
    size_t kept = 0;
    unsigned long long base = 0;  // file offset of buffer[0]
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + kept, chunk);
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (n == 0) break;
        const size_t have = kept + static_cast<size_t>(n);
        const void* at = memmem(buffer.data(), have, argv[2], length);
        if (at != nullptr) {
            std::printf("found at %llu\n", base + (static_cast<const char*>(at) - buffer.data()));
            return 0;
        }
        kept = have < length ? have : length - 1;
        memmove(buffer.data(), buffer.data() + have - kept, kept);
        base += have - kept;
    }
    std::puts("not found");
    return 0;
}
