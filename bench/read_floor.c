/* The floor a whole-disc search is measured against: the image read() in
 * chunks of 1 MiB and searched with memmem, nothing else. Plain C, so that
 * its start-up is that of any small C program. Prints the byte offset of the
 * first match, or "not found". Usage: read-floor IMAGE TEXT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { chunk = 1 << 20 };

int main(int argc, char** argv) {
    if (argc != 3 || argv[2][0] == '\0') {
        fputs("usage: read-floor IMAGE TEXT\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    const size_t length = strlen(argv[2]);
    /* The last length - 1 bytes of a chunk are kept before the next one, so
     * that a match across the boundary is found. */
    char* buffer = malloc(chunk + length);
    if (buffer == NULL) {
        perror("read-floor");
        return 1;
    }
    size_t kept = 0;
    unsigned long long base = 0; /* file offset of buffer[0] */
    for (;;) {
        const ssize_t n = read(fd, buffer + kept, chunk);
        if (n < 0) {
            perror(argv[1]);
            return 1;
        }
        if (n == 0) break;
        const size_t have = kept + (size_t)n;
        const char* at = memmem(buffer, have, argv[2], length);
        if (at != NULL) {
            printf("found at %llu\n", base + (unsigned long long)(at - buffer));
            return 0;
        }
        kept = have < length ? have : length - 1;
        memmove(buffer, buffer + have - kept, kept);
        base += have - kept;
    }
    puts("not found");
    return 0;
}
