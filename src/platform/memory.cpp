// The allocation seam: malloc, which never throws, behind a counter that
// tests set to make allocations fail.
#include "platform/memory.h"

#include <cstdlib>

namespace {
long allocations_left = -1;  // negative: never fail

// False when the tests' counter says this allocation fails.
bool allocation_allowed() {
    if (allocations_left == 0) return false;
    if (allocations_left > 0) --allocations_left;
    return true;
}
}  // namespace

void* allocate_block(size_t bytes) {
    return allocation_allowed() ? std::malloc(bytes != 0 ? bytes : 1) : nullptr;
}

void* allocate_zeroed_block(size_t bytes) {
    return allocation_allowed() ? std::calloc(bytes != 0 ? bytes : 1, 1) : nullptr;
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
