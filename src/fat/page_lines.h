// The lines of a listing page (the FAT copy differences, the files on
// damaged sectors): text of at most 79 characters, each with the cluster that
// Return goes to. Owns its block, taken from the allocation seam.
#pragma once
#include <cstdint>

constexpr uint32_t no_line_cluster = 0;

struct PageLine {
    char text[80];
    uint32_t cluster;  // no_line_cluster: the line goes nowhere
};

struct PageLines {
    PageLine* lines = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool out_of_memory = false;  // a line was dropped
};

// Appends a formatted line; out of memory drops it and notes it.
void add_page_line(PageLines& page, uint32_t cluster, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void release_page_lines(PageLines& page);
