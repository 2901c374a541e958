/*
 * Appends each name to the newest block and stores in the record a number that finds it again
 * without a search. Lookups split that number into a block and an offset, and the display name
 * falls back to the short name when there is no long one. Handles mean nothing once the pool is
 * released; the generation goes up at each release and is never reset, so a holder can compare it
 * before using an old handle.
 */
#include "fat/long_names.h"

#include <cstdio>
#include <cstring>

#include "fat/directory.h"
#include "platform/code_page.h"
#include "platform/memory.h"
#include "state/long_name.h"

namespace {

// The names lie in blocks of block_units, never moved once written; a name
// that does not fit in what is left of a block starts the next. Each name:
// its count, its restored letter (0 for none) and its characters. A handle
// is the name's place counted over all blocks, plus one.
constexpr size_t block_units = 32 * 1024;
constexpr size_t header_units = 2;
static_assert(header_units + long_name_max_units <= block_units);

uint16_t** blocks = nullptr;  // the block table, grown by doubling
size_t block_count = 0;
uint32_t kept_count = 0;
size_t table_capacity = 0;
size_t used = 0;  // units taken in the newest block
uint32_t generation = 0;

bool add_block() {
    // The highest handle in the new block would be (block_count + 1) * block_units, which must fit
    // in 32 bits.
    if ((block_count + 1) * block_units > UINT32_MAX) return false;
    if (block_count == table_capacity) {
        const size_t grown = table_capacity == 0 ? 16 : 2 * table_capacity;
        // The old table is replaced only once the new one exists, so a failure leaves the names
        // kept so far reachable. Only block pointers are copied; the characters stay where they
        // are.
        auto** table = static_cast<uint16_t**>(allocate_block(grown * sizeof(uint16_t*)));
        if (table == nullptr) return false;
        if (block_count != 0) std::memcpy(table, blocks, block_count * sizeof(uint16_t*));
        release_block(blocks);
        blocks = table;
        table_capacity = grown;
    }
    auto* block = static_cast<uint16_t*>(allocate_block(block_units * sizeof(uint16_t)));
    if (block == nullptr) return false;
    blocks[block_count++] = block;
    used = 0;
    return true;
}

const uint16_t* entry_of(uint32_t handle) {
    if (handle == 0) return nullptr;
    const size_t place = handle - 1;
    // Handle 32771 is place 32770: block 1, unit 2.
    return blocks[place / block_units] + place % block_units;
}

}  // namespace

bool keep_long_name(FileRecord& record, const uint16_t* units, uint16_t count,
                    uint8_t restored_letter) {
    // Cleared first, so that a failure below leaves the record with no name instead of a stale
    // handle.
    record.long_name = 0;
    const size_t size = header_units + count;
    // A name never straddles two blocks. With 32760 units used, a name of 10 needs 12 and opens
    // the next block; the 8 units left over stay unused but still count in the places, so its
    // handle in block 1 is 32769.
    if ((block_count == 0 || used + size > block_units) && !add_block()) return false;
    uint16_t* at = blocks[block_count - 1] + used;
    at[0] = count;
    at[1] = restored_letter;
    std::memcpy(at + header_units, units, count * sizeof(uint16_t));
    record.long_name = static_cast<uint32_t>((block_count - 1) * block_units + used + 1);
    ++kept_count;
    used += size;
    return true;
}

uint16_t long_name_units(uint32_t handle, const uint16_t*& units) {
    const uint16_t* entry = entry_of(handle);
    units = entry == nullptr ? nullptr : entry + header_units;
    return entry == nullptr ? 0 : entry[0];
}

uint8_t restored_letter(uint32_t handle) {
    const uint16_t* entry = entry_of(handle);
    return entry == nullptr ? 0 : static_cast<uint8_t>(entry[1]);
}

void file_display_name(const FileRecord& record, char* text, size_t size) {
    const uint16_t* units = nullptr;
    size_t count = long_name_units(record.long_name, units);
    constexpr char dots[] = "...";
    // Four bytes or fewer cannot hold a character, the dots and the terminator, so the short name
    // is used, cut if need be.
    if (count == 0 || size <= sizeof dots) {
        char name[short_name_size];
        file_record_name(record, name);
        std::snprintf(text, size, "%s", name);
        return;
    }
    const bool cut = count > size - 1;
    // For a 25-byte buffer and a name of 40, 21 characters stay, followed by three dots and the
    // terminator.
    if (cut) count = size - sizeof dots;
    uint8_t codes[long_name_max_units];
    ucs2_to_cp437(units, count, codes);
    std::memcpy(text, codes, count);
    // Needed for an uncut name too: the copy above leaves the text without a terminator.
    std::snprintf(text + count, size - count, "%s", cut ? dots : "");
}

uint32_t long_name_count() {
    return kept_count;
}

uint32_t long_name_generation() {
    return generation;
}

void release_long_names() {
    for (size_t k = 0; k < block_count; ++k) release_block(blocks[k]);
    release_block(blocks);
    blocks = nullptr;
    block_count = 0;
    table_capacity = 0;
    used = 0;
    kept_count = 0;
    ++generation;
}
