// What the bytes of a directory entry and of a FAT entry mean, as one line of
// text. Pure functions over the bytes they are handed: they read no program
// state, and the entry width is always a parameter.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/directory_entry.h"
#include "state/fat_entry.h"

// Hexadecimal digits of a cluster number wherever one is shown: 7 for the
// 28 bits of a FAT32 cluster, 4 otherwise.
inline int cluster_digits(FatWidth width) {
    return width == FatWidth::bits_32 ? 7 : 4;
}
// Hexadecimal digits of a FAT entry's value: 3, 4 or 8, its whole bytes.
int fat_value_digits(FatWidth width);

// One line of at most `size` - 1 characters, no control characters in it.
void describe_directory_entry(const uint8_t* entry, FatWidth width, char* text, size_t size);
// A live long-name slot, entry `index` of `entries` consecutive directory
// entries (a sector, or it with its neighbours in the directory), read with
// its neighbours: its part, the number of parts (from the slot marked as the
// last one before it), its 13 characters and checksum, and the short entry
// after the run that has that checksum, or that it is an orphan. Slots whose
// run reaches past the entries given name no owner.
void describe_long_name_slot(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                             size_t size);
// exFAT: entry `index` of a directory sector of `entries` entries. A file
// entry tells its set's checksum and whether it holds (when the whole set
// lies in the sector); the others their fields. Deleted entries (in-use bit
// clear) say so.
void describe_exfat_entry(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                          size_t size);
// exFAT: a FAT entry of all its 32 bits (FFFFFFF7h bad, FFFFFFFFh end).
void describe_exfat_fat_entry(uint32_t cluster, uint32_t value, uint32_t cluster_limit, char* text,
                              size_t size);
void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size);
