// The one allocation seam for memory that can run out (the FAT copy, the
// cluster map's runs, the directory walk, the file records). Never throws; tests
// can make it fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

void* allocate_block(size_t bytes);  // nullptr when memory ran out
// Zeroed; a large block's pages are the system's zero pages until touched.
void* allocate_zeroed_block(size_t bytes);
void release_block(void* block);

// Doubles a growable block of `count` trivially copyable items (`first` of
// them to start with), keeping what it holds; false, the block unchanged,
// when memory ran out.
template <typename T>
bool grow_block(T*& items, uint32_t count, uint32_t& capacity, uint32_t first) {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint32_t grown_capacity = capacity == 0 ? first : capacity * 2;
    auto* grown = static_cast<T*>(allocate_block(sizeof(T) * grown_capacity));
    if (grown == nullptr) return false;
    if (count != 0) std::memcpy(grown, items, sizeof(T) * count);
    release_block(items);
    items = grown;
    capacity = grown_capacity;
    return true;
}

// Tests: the next `successes` allocations succeed, then every one fails
// (negative: never fail, the default).
void fail_allocations_after(long successes);

// Start value of the seam: allocations never fail (tests).
void reset_memory_state();
