/*
 * Hands out records one by one from the newest block of a linked list, and releases them all by
 * walking that list. A full block stays in place when a new one goes in front, so records never
 * move.
 */
#include "fat/record_pool.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "fat/directory.h"
#include "platform/memory.h"

namespace {

constexpr size_t largest_block = 4096;  // records

// A block's header; its records follow it.
struct Block {
    Block* next;
    size_t capacity, used;
};
// The records start right after the header, so its size must keep them aligned.
static_assert(sizeof(Block) % alignof(FileRecord) == 0);

Block* newest = nullptr;

FileRecord* records_of(Block* block) {
    return reinterpret_cast<FileRecord*>(block + 1);
}

}  // namespace

FileRecord* take_file_record() {
    if (newest == nullptr || newest->used == newest->capacity) {
        const size_t capacity =
            newest == nullptr ? 1 : std::min(2 * newest->capacity, largest_block);
        void* memory = allocate_block(sizeof(Block) + capacity * sizeof(FileRecord));
        if (memory == nullptr) return nullptr;
        newest = new (memory) Block{newest, capacity, 0};
    }
    return records_of(newest) + newest->used++;
}

void release_file_record_pool() {
    while (newest != nullptr) {
        // The link lies inside the block, so it is read before the block goes.
        Block* older = newest->next;
        release_block(newest);
        newest = older;
    }
}
