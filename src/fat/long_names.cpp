#include "fat/long_names.h"

#include <cstring>

#include "fat/directory.h"
#include "platform/memory.h"

namespace {

// Each name: its restored letter (0 for none), its UTF-8 bytes and a 0.
// A handle is the name's offset plus one.
char* pool = nullptr;
size_t used = 0;
size_t capacity = 0;
uint32_t generation = 0;

constexpr size_t first_capacity = 4096;

bool make_room(size_t bytes) {
    if (used + bytes <= capacity) return true;
    size_t grown = capacity == 0 ? first_capacity : 2 * capacity;
    while (grown < used + bytes) grown *= 2;
    if (grown > UINT32_MAX) return false;
    char* bigger = static_cast<char*>(allocate_block(grown));
    if (bigger == nullptr) return false;
    if (used != 0) std::memcpy(bigger, pool, used);
    release_block(pool);
    pool = bigger;
    capacity = grown;
    return true;
}

const char* entry_of(uint32_t handle) {
    return handle == 0 ? nullptr : pool + handle - 1;
}

}  // namespace

bool keep_long_name(FileRecord& record, const char* utf8, size_t length, uint8_t restored_letter) {
    record.long_name = 0;
    if (!make_room(length + 2)) return false;
    record.long_name = static_cast<uint32_t>(used + 1);
    pool[used] = static_cast<char>(restored_letter);
    std::memcpy(pool + used + 1, utf8, length);
    pool[used + 1 + length] = '\0';
    used += length + 2;
    return true;
}

const char* long_name_text(uint32_t handle) {
    const char* entry = entry_of(handle);
    return entry == nullptr ? nullptr : entry + 1;
}

uint8_t restored_letter(uint32_t handle) {
    const char* entry = entry_of(handle);
    return entry == nullptr ? 0 : static_cast<uint8_t>(entry[0]);
}

uint32_t long_name_generation() {
    return generation;
}

void release_long_names() {
    release_block(pool);
    pool = nullptr;
    used = 0;
    capacity = 0;
    ++generation;
}
