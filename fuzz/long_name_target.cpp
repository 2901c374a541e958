// Fuzz target: the long-name decoder over a run of 32-byte directory
// entries, as the collection feeds it. Slots (attribute 0Fh) go into the
// run; any other entry is a short entry, whose long name the run gives or
// not, after which the run starts again. Each entry lies in a buffer of its
// own 32 bytes, so that a read past it is caught by the address sanitizer.
// Every answer is checked against a plain reading of the rules: the name
// decoded when and only when they hold, its text, and for a deleted entry a
// restored first letter that gives the slots' checksum and may start a
// short name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/directory_entry.h"
#include "state/long_name.h"

namespace {

using Entry = std::vector<uint8_t>;

uint16_t unit_at(const Entry& slot, int i) {
    static constexpr int offsets[long_name_slot_units] = {1,  3,  5,  7,  9,  14, 16,
                                                          18, 20, 22, 24, 28, 30};
    return static_cast<uint16_t>(slot[offsets[i]] | slot[offsets[i] + 1] << 8);
}

bool may_start_short_name(uint8_t byte) {
    if (byte < 0x20 || byte == ' ' || byte == entry_deleted) return false;
    if (byte >= 'a' && byte <= 'z') return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", byte) == nullptr;
}

// The name the rules give the short entry after `slots`, in `units`; false
// when the slots are orphans to it. Slots are given in the order they lie.
bool expected_name(const std::vector<Entry>& slots, const Entry& short_entry,
                   std::vector<uint16_t>& units) {
    units.clear();
    std::vector<const Entry*> parts;  // part 1 first
    const bool deleted = short_entry[0] == entry_deleted;
    if (deleted) {
        // Every slot since the last short entry deleted, all of one checksum.
        if (slots.empty() || slots.size() > long_name_max_parts) return false;
        for (const Entry& slot : slots)
            if (slot[0] != entry_deleted || slot[13] != slots[0][13]) return false;
        uint8_t letter = 0;
        for (int candidate = 0; candidate < 256; ++candidate) {
            Entry named = short_entry;
            named[0] = static_cast<uint8_t>(candidate);
            if (short_name_checksum(named.data()) == slots[0][13]) letter = named[0];
        }
        if (!may_start_short_name(letter)) return false;
        for (size_t i = slots.size(); i-- > 0;) parts.push_back(&slots[i]);
    } else {
        // The last live slot marked as a run's first, and after it parts N-1
        // down to 1, all of the short name's checksum.
        size_t first = slots.size();
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i][0] != entry_deleted && (slots[i][0] & long_name_last_part)) first = i;
        if (first == slots.size()) return false;
        const size_t count = slots[first][0] & long_name_part_mask;
        if (count == 0 || count > long_name_max_parts || slots.size() - first != count)
            return false;
        const uint8_t checksum = short_name_checksum(short_entry.data());
        for (size_t j = 0; j < count; ++j) {
            const Entry& slot = slots[first + j];
            if (slot[0] == entry_deleted || (slot[0] & long_name_part_mask) != count - j ||
                slot[13] != checksum)
                return false;
        }
        for (size_t i = slots.size(); i-- > first;) parts.push_back(&slots[i]);
    }
    for (const Entry* slot : parts)
        for (int i = 0; i < long_name_slot_units; ++i) units.push_back(unit_at(*slot, i));
    // The text ends in the last slot, with 0000h and FFFFh after it, or fills
    // it (cut to 255 characters).
    const size_t last_slot = units.size() - long_name_slot_units;
    size_t length = units.size();
    for (size_t i = last_slot; i < units.size(); ++i) {
        if (units[i] != 0) continue;
        for (size_t k = i + 1; k < units.size(); ++k)
            if (units[k] != 0xFFFF) return false;
        length = i;
        break;
    }
    if (length == units.size() && length > long_name_max_units) length = long_name_max_units;
    if (length > long_name_max_units || length <= last_slot) return false;
    units.resize(length);
    return true;
}

void check_short_entry(const LongNameRun& run, const std::vector<Entry>& slots,
                       const Entry& short_entry) {
    const uint16_t* name = nullptr;
    const uint16_t count = long_name_of(run, short_entry.data(), name);
    std::vector<uint16_t> expected;
    const bool named = expected_name(slots, short_entry, expected);
    if (named != (count != 0)) std::abort();
    if (!named) return;
    if (count != expected.size() || std::memcmp(name, expected.data(), count * 2) != 0)
        std::abort();
    char text[long_name_utf8_size];
    if (long_name_utf8(name, count, text) != std::strlen(text)) std::abort();
    if (short_entry[0] != entry_deleted) return;
    const uint8_t letter = restored_first_letter(short_entry.data(), run.checksum);
    Entry restored = short_entry;
    restored[0] = letter;
    if (!may_start_short_name(letter) || short_name_checksum(restored.data()) != run.checksum)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LongNameRun run;
    clear_long_name_run(run);
    std::vector<Entry> slots;
    for (size_t at = 0; at + entry_size <= size; at += entry_size) {
        const Entry entry(data + at, data + at + entry_size);
        if (is_long_name_slot(entry.data())) {
            add_long_name_slot(run, entry.data());
            slots.push_back(entry);
            continue;
        }
        check_short_entry(run, slots, entry);
        clear_long_name_run(run);
        slots.clear();
    }
    return 0;
}
