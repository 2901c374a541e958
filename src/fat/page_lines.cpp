#include "fat/page_lines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"

namespace {

bool grow(PageLines& page) {
    const uint32_t capacity = page.capacity == 0 ? 64 : page.capacity * 2;
    auto* lines = static_cast<PageLine*>(allocate_block(sizeof(PageLine) * capacity));
    if (lines == nullptr) return false;
    if (page.count != 0) std::memcpy(lines, page.lines, sizeof(PageLine) * page.count);
    release_block(page.lines);
    page.lines = lines;
    page.capacity = capacity;
    return true;
}

}  // namespace

void add_page_line(PageLines& page, uint32_t cluster, const char* format, ...) {
    if (page.count == page.capacity && !grow(page)) {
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
    page = PageLines{};
}
