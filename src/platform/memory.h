// The one allocation seam for memory that can run out (the FAT copy, the
// cluster map, the directory flags, the file records). Never throws; tests
// can make it fail.
#pragma once
#include <cstddef>

void* allocate_block(size_t bytes);  // nullptr when memory ran out
void release_block(void* block);

// Tests: the next `successes` allocations succeed, then every one fails
// (negative: never fail, the default).
void fail_allocations_after(long successes);

// Start value of the seam: allocations never fail (tests).
void reset_memory_state();
