// The allocation seam: malloc, which never throws, behind a counter that
// tests set to make allocations fail.
#include "platform/memory.h"

#include <cstdlib>

namespace {
long allocations_left = -1;  // negative: never fail
}

void* allocate_block(size_t bytes) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) --allocations_left;
    return std::malloc(bytes != 0 ? bytes : 1);
}

void release_block(void* block) {
    std::free(block);
}

void fail_allocations_after(long successes) {
    allocations_left = successes < 0 ? -1 : successes;
}

void reset_memory_state() {
    allocations_left = -1;
}
