// The 32-byte entry of an MS-DOS directory: where its fields lie, what its
// first bytes and attribute mark, its fields decoded, and the one formatter of
// its 8.3 name. Pure functions over the bytes handed in.
#pragma once
#include <cstdint>

#include "state/fat_entry.h"

constexpr uint16_t entry_size = 32;
constexpr uint16_t entry_name_length = 8;          // bytes of the name at 0, blank-padded
constexpr uint16_t entry_extension = 8;            // the extension, blank-padded
constexpr uint16_t entry_extension_length = 3;     // bytes of the extension
constexpr uint16_t entry_attribute = 11;           // byte
constexpr uint16_t entry_created_time = 14;        // word, as entry_time
constexpr uint16_t entry_created_date = 16;        // word, as entry_date
constexpr uint16_t entry_accessed_date = 18;       // word, as entry_date
constexpr uint16_t entry_first_cluster_high = 20;  // word, FAT32: bits 16-27
constexpr uint16_t entry_time = 22;                // word: hours, minutes, seconds / 2
constexpr uint16_t entry_date = 24;                // word: years since 1980, month, day
constexpr uint16_t entry_first_cluster = 26;       // word
constexpr uint16_t entry_size_field = 28;          // double word, bytes

// The attribute bits, low to high: the letters "RHSVDA".
constexpr uint8_t attribute_read_only = 0x01;
constexpr uint8_t attribute_volume = 0x08;
constexpr uint8_t attribute_directory = 0x10;
constexpr uint8_t attribute_archive = 0x20;

// First name bytes with a meaning of their own.
constexpr uint8_t entry_end = 0x00;      // this slot and all after it are unused
constexpr uint8_t entry_deleted = 0xE5;  // a deleted entry
constexpr uint8_t entry_e5_name = 0x05;  // a live name that starts with E5h
constexpr uint8_t entry_dot = 0x2E;      // "." and ".."

enum class EntryKind : uint8_t { unused, live, deleted, long_name, volume_label };

struct DirectoryEntryFields {
    EntryKind kind;
    char name[13];  // "STORY.TXT"; "?TORY.TXT" for a deleted entry
    uint8_t attributes;
    uint32_t first_cluster;  // with the high word on 32-bit FATs
    uint32_t size;
    uint16_t year, month, day, hour, minute, second;
};

// What the slot holds, from its first byte and attribute.
EntryKind directory_entry_kind(const uint8_t* entry);
// The first cluster field, with its high word on 32-bit FATs (all 32 bits:
// the caller masks the reserved ones where it follows a chain).
uint32_t directory_entry_first_cluster(const uint8_t* entry, FatWidth width);
DirectoryEntryFields decode_directory_entry(const uint8_t* entry, FatWidth width);

// An 8.3 name as text: "STORY.TXT" trimmed (blanks dropped, no dot without
// an extension) or "STORY   .TXT" padded. A first byte E5h (deleted) shows
// as "?", and the 05h that stands for a leading E5h as E5h. Other bytes are
// copied as they are.
constexpr int short_name_size = 13;
enum class NameForm : uint8_t { trimmed, padded };
void format_short_name(const uint8_t* name_bytes, NameForm form, char (&name)[short_name_size]);
