/*
 * Gathers formatted lines in an array that grows on demand; the out-of-memory flag stays set once
 * a line is dropped, so a caller can check it once after the last line.
 */
#include "fat/page_lines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"

void add_page_line(PageLines& page, uint32_t cluster, const char* format, ...) {
    if (page.count == page.capacity && !grow_block(page.lines, page.count, page.capacity, 64)) {
        page.out_of_memory = true;
        return;
    }
    PageLine& line = page.lines[page.count++];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.text, sizeof line.text, format, arguments);
    va_end(arguments);
    line.cluster = cluster;
}

void release_page_lines(PageLines& page) {
    release_block(page.lines);
    // Clears the count, capacity and flag as well, so the page can be filled again.
    page = PageLines{};
}
