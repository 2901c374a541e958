#include "state/long_name.h"

#include <algorithm>

#include "state/directory_entry.h"

namespace {

constexpr uint16_t unit_end = 0x0000;
constexpr uint16_t unit_padding = 0xFFFF;

uint8_t rotate_add(uint8_t sum, uint8_t byte) {
    return static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
}

// The length of a name whose units run 13 a slot: up to the 0000h in its
// last slot, after which only FFFFh may follow; 0 when the ending is wrong.
// (The earlier slots are not searched: that would cost the collection a
// step for every character.)
uint16_t ended_length(const uint16_t* units, uint16_t count) {
    const uint16_t* last_slot = units + count - long_name_slot_units;
    const uint16_t* end = std::find(last_slot, units + count, unit_end);
    if (end == units + count) return std::min<uint16_t>(count, long_name_max_units);
    if (!std::all_of(end + 1, units + count, [](uint16_t u) { return u == unit_padding; }))
        return 0;
    const uint16_t length = static_cast<uint16_t>(end - units);
    return length <= long_name_max_units ? length : 0;
}

// A short name may start with these bytes: not blank, control, lower case or
// one of the characters DOS refuses in a name.
bool is_short_name_start(uint8_t byte) {
    if (byte < 0x20 || byte == ' ' || byte == entry_deleted) return false;
    if (byte >= 'a' && byte <= 'z') return false;
    for (const char* bad = "\"*+,./:;<=>?[\\]|"; *bad != '\0'; ++bad)
        if (byte == static_cast<uint8_t>(*bad)) return false;
    return true;
}

}  // namespace

uint8_t short_name_checksum(const uint8_t* name_bytes) {
    uint8_t sum = 0;
    for (int i = 0; i < entry_name_length + entry_extension_length; ++i)
        sum = rotate_add(sum, name_bytes[i]);
    return sum;
}

void clear_long_name_run(LongNameRun& run) {
    run.parts = 0;
    run.expected = 0;
    run.broken = false;
    run.deleted = false;
}

namespace {

// Deleted slots have lost their part numbers: they are taken in the order
// they lie, from the end of the buffer.
void add_deleted_slot(LongNameRun& run, const uint8_t* slot) {
    if (run.parts == 0) {
        run.deleted = true;
        run.checksum = slot[long_name_slot_checksum];
    }
    if (run.broken || !run.deleted || run.parts == long_name_max_parts ||
        slot[long_name_slot_checksum] != run.checksum) {
        run.broken = true;
        return;
    }
    copy_long_name_slot_units(
        slot, run.units + (long_name_max_parts - 1 - run.parts) * long_name_slot_units);
    ++run.parts;
}

}  // namespace

void add_unexpected_long_name_slot(LongNameRun& run, const uint8_t* slot) {
    if (slot[0] == entry_deleted) {
        add_deleted_slot(run, slot);
    } else if (slot[0] & long_name_last_part) {
        // The last part starts a new run, whatever came before: the slots
        // before it are orphans.
        const uint8_t part = long_name_part(slot);
        run.parts = 0;
        run.deleted = false;
        run.checksum = slot[long_name_slot_checksum];
        run.broken = part == 0 || part > long_name_max_parts;
        if (!run.broken) {
            copy_long_name_slot_units(slot, run.units + (part - 1) * long_name_slot_units);
            run.parts = part;
            run.expected = static_cast<uint8_t>(part - 1);
        }
    } else if (run.parts == 0 || run.deleted || run.expected == 0 ||
               long_name_part(slot) != run.expected ||
               slot[long_name_slot_checksum] != run.checksum) {
        run.broken = true;
    } else {
        // The next part with bits above the part number set.
        copy_long_name_slot_units(slot, run.units + (run.expected - 1) * long_name_slot_units);
        --run.expected;
    }
    if (run.broken || run.deleted) run.expected = 0;
}

uint16_t long_name_of(const LongNameRun& run, const uint8_t* short_entry, const uint16_t*& name) {
    if (run.broken || run.parts == 0) return 0;
    const bool deleted = short_entry[0] == entry_deleted;
    if (deleted != run.deleted) return 0;
    if (!deleted && (run.expected != 0 || short_name_checksum(short_entry) != run.checksum))
        return 0;
    if (deleted && restored_first_letter(short_entry, run.checksum) == 0) return 0;
    const uint16_t* units =
        run.units + (deleted ? (long_name_max_parts - run.parts) * long_name_slot_units : 0);
    const uint16_t length =
        ended_length(units, static_cast<uint16_t>(run.parts * long_name_slot_units));
    // The last slot must hold a character: a shorter name would take fewer.
    if (length <= (run.parts - 1) * long_name_slot_units) return 0;
    name = units;
    return length;
}

uint8_t restored_first_letter(const uint8_t* short_entry, uint8_t checksum) {
    // After the first byte the sum is that byte; the ten rotations and
    // additions that follow are one to one, so undo them from the end.
    uint8_t sum = checksum;
    for (int i = entry_name_length + entry_extension_length - 1; i >= 1; --i) {
        const uint8_t before_add = static_cast<uint8_t>(sum - short_entry[i]);
        sum = static_cast<uint8_t>((before_add << 1) | (before_add >> 7));
    }
    return is_short_name_start(sum) ? sum : 0;
}

size_t long_name_utf8(const uint16_t* units, uint16_t count, char (&text)[long_name_utf8_size]) {
    size_t at = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t u = units[i];
        if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) u = '?';
        if (u < 0x80) {
            text[at++] = static_cast<char>(u);
        } else if (u < 0x800) {
            text[at++] = static_cast<char>(0xC0 | u >> 6);
            text[at++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            text[at++] = static_cast<char>(0xE0 | u >> 12);
            text[at++] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
            text[at++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    text[at] = '\0';
    return at;
}
