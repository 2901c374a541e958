// What the bytes of a directory entry and of a FAT entry mean, as numbers and
// as one line of text. Pure functions over the bytes they are handed: they
// read no program state, and the entry width is always a parameter.
#pragma once
#include <cstddef>
#include <cstdint>

// Bits of one FAT entry (a 32-bit entry holds a 28-bit cluster number).
enum class FatWidth : uint8_t { bits_12 = 12, bits_16 = 16, bits_32 = 32 };

enum class EntryKind : uint8_t { unused, live, deleted, long_name, volume_label };

struct DirectoryEntryFields {
    EntryKind kind;
    char name[13];  // "STORY.TXT"; "?TORY.TXT" for a deleted entry
    uint8_t attributes;
    uint32_t first_cluster;  // with the high word at 14h on 32-bit FATs
    uint32_t size;
    uint16_t year, month, day, hour, minute, second;
};

// Hexadecimal digits of a cluster number wherever one is shown: 7 for the
// 28 bits of a FAT32 cluster, 4 otherwise.
int cluster_digits(FatWidth width);

DirectoryEntryFields decode_directory_entry(const uint8_t* entry, FatWidth width);

enum class FatEntryMeaning : uint8_t { free, next, past_end, end, bad, reserved };

// The cluster whose entry holds byte `fat_byte` of the FAT. A 12-bit FAT
// shares its middle bytes between two entries: `high_digit` picks the entry
// that holds the byte's high hexadecimal digit.
uint32_t fat_entry_cluster_at(uint32_t fat_byte, bool high_digit, FatWidth width);
// The first FAT byte of a cluster's entry, and how many bytes to hand to
// fat_entry_value from there (2 or 4).
uint32_t fat_entry_offset(uint32_t cluster, FatWidth width);
uint16_t fat_entry_length(FatWidth width);
uint32_t fat_entry_value(const uint8_t* bytes, uint32_t cluster, FatWidth width);
// `cluster_limit` is one past the disc's last cluster.
FatEntryMeaning fat_entry_meaning(uint32_t cluster, uint32_t value, FatWidth width,
                                  uint32_t cluster_limit);

// One line of at most `size` - 1 characters, no control characters in it.
void describe_directory_entry(const uint8_t* entry, FatWidth width, char* text, size_t size);
void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size);
