// The long-name slots a directory may hold before a short entry: slots of
// attribute 0Fh, each carrying 13 UCS-2 characters of the name, a part
// number and the checksum of the short name they belong to. A run of slots
// is the short entry's long name only when its parts run N down to 1 (40h
// on the first), every checksum equals the short name's and the text ends
// with 0000h and FFFFh padding; otherwise the slots are orphans. Deleted
// slots (E5h in place of the part number) are taken in the order they lie.
// Pure functions and a small fixed-size record.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "state/directory_entry.h"

// The attribute that marks a long-name slot.
constexpr uint8_t attribute_long_name = 0x0F;
// The first byte of a live slot: its part number in the low five bits.
constexpr uint8_t long_name_part_mask = 0x1F;
// Marks the slot that holds the last part (the first slot on disc).
constexpr uint8_t long_name_last_part = 0x40;
constexpr uint16_t long_name_slot_checksum = 13;  // byte
constexpr uint16_t long_name_slot_units = 13;     // UCS-2 characters a slot holds
constexpr uint16_t long_name_max_units = 255;
constexpr uint8_t long_name_max_parts = 20;
// Bytes a long name takes in UTF-8 at most (three for each character).
constexpr size_t long_name_utf8_size = 3 * long_name_max_units + 1;

// The checksum the slots carry: of the 11 name bytes of the short entry.
uint8_t short_name_checksum(const uint8_t* name_bytes);
// A slot, live or deleted: not an end mark, attribute 0Fh. Inline: the
// collection asks it of every entry.
inline bool is_long_name_slot(const uint8_t* entry) {
    return entry[0] != entry_end && entry[entry_attribute] == attribute_long_name;
}
// A live slot's part number (1 to 31).
inline uint8_t long_name_part(const uint8_t* slot) {
    return slot[0] & long_name_part_mask;
}

// The slots met since the last short entry. A live slot's characters lie
// where its part number puts them; deleted slots, which have lost their
// part numbers, fill the buffer from its end, so that either way the text
// runs in order. `broken` once they can no longer be one long name.
struct LongNameRun {
    uint16_t units[long_name_max_parts * long_name_slot_units];
    // The slots of the run: a live run's part count (from its first slot),
    // the deleted slots gathered.
    uint8_t parts = 0;
    // The part number the next slot of a live run must carry; 0 once the
    // run is whole, broken or deleted, so that no slot can follow it.
    uint8_t expected = 0;
    uint8_t checksum = 0;
    bool deleted = false;  // slots marked E5h
    bool broken = false;
};

void clear_long_name_run(LongNameRun& run);
// A slot's 13 characters, which lie in three places of it (5, 6 and 2),
// in order.
inline void copy_long_name_slot_units(const uint8_t* slot, uint16_t* units) {
    std::memcpy(units, slot + 1, 5 * sizeof(uint16_t));
    std::memcpy(units + 5, slot + 14, 6 * sizeof(uint16_t));
    std::memcpy(units + 11, slot + 28, 2 * sizeof(uint16_t));
    if constexpr (std::endian::native == std::endian::big)
        for (int i = 0; i < long_name_slot_units; ++i)
            units[i] = static_cast<uint16_t>(units[i] << 8 | units[i] >> 8);
}
// Takes a slot that is not the next part of a live run into the run: the
// first of a run, a deleted one, or one that breaks the run.
void add_unexpected_long_name_slot(LongNameRun& run, const uint8_t* slot);
// Takes one more slot, live or deleted (E5h), into the run. Inline for the
// collection, which meets every slot: the common one, the next part of a
// live run, takes two compares and one copy.
inline void add_long_name_slot(LongNameRun& run, const uint8_t* slot) {
    if (slot[0] == run.expected && run.expected != 0 &&
        slot[long_name_slot_checksum] == run.checksum) {
        copy_long_name_slot_units(slot, run.units + (run.expected - 1) * long_name_slot_units);
        --run.expected;
        return;
    }
    add_unexpected_long_name_slot(run, slot);
}
// The run's text as the long name of `short_entry`: the count of UCS-2
// characters `name` is set to, or 0 when the slots are orphans to it. A
// deleted run matches a deleted entry when its checksum is that of the entry
// with some first letter (see restored_first_letter).
uint16_t long_name_of(const LongNameRun& run, const uint8_t* short_entry, const uint16_t*& name);
// The first name byte of a deleted entry that gives `checksum`: the checksum
// is one to one in that byte, so one value gives it; 0 when that value is
// not a letter a short name may start with.
uint8_t restored_first_letter(const uint8_t* short_entry, uint8_t checksum);

// UTF-8 of `count` UCS-2 characters, ended by 0; the bytes written. A
// surrogate half (no character of its own) becomes "?", and so does a 0000h
// in a slot before the last (the ending is looked for in the last alone).
size_t long_name_utf8(const uint16_t* units, uint16_t count, char (&text)[long_name_utf8_size]);
