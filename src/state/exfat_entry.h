// The 32-byte directory entries of an exFAT volume and the sets they form:
// a file entry (85h) names how many secondary entries follow it, a stream
// extension (C0h) and the file name entries (C1h) that spell its name, and
// carries the checksum of the whole set. The top bit of an entry's type is
// its in-use bit: a deleted set keeps its entries with that bit clear. Also
// the name hash of the stream extension and the up-case table the volume
// compares names through. Pure functions over the bytes handed in.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t exfat_entry_size = 32;

// Entry types (in-use bit set); the deleted forms are these without 80h.
constexpr uint8_t exfat_end_of_directory = 0x00;
constexpr uint8_t exfat_in_use = 0x80;
constexpr uint8_t exfat_bitmap_entry = 0x81;
constexpr uint8_t exfat_upcase_entry = 0x82;
constexpr uint8_t exfat_label_entry = 0x83;
constexpr uint8_t exfat_file_entry = 0x85;
constexpr uint8_t exfat_guid_entry = 0xA0;
constexpr uint8_t exfat_stream_entry = 0xC0;
constexpr uint8_t exfat_name_entry = 0xC1;
constexpr uint8_t exfat_vendor_extension = 0xE0;
constexpr uint8_t exfat_vendor_allocation = 0xE1;

// File entry fields.
constexpr uint16_t exfat_secondary_count = 1;  // byte
constexpr uint16_t exfat_set_checksum = 2;     // word
constexpr uint16_t exfat_attributes = 4;       // word, the FAT attribute bits
constexpr uint8_t exfat_attribute_directory = 0x10;
// Stream extension fields.
constexpr uint16_t exfat_stream_flags = 1;  // byte: bit 0 allocation possible, bit 1 NoFatChain
constexpr uint8_t exfat_allocation_possible = 0x01;
constexpr uint8_t exfat_no_fat_chain = 0x02;
constexpr uint16_t exfat_name_length = 3;          // byte, UTF-16 characters
constexpr uint16_t exfat_name_hash = 4;            // word
constexpr uint16_t exfat_stream_valid_length = 8;  // quad word
// First cluster and data length: the stream extension's, and the bitmap's
// and up-case table's in their own entries.
constexpr uint16_t exfat_first_cluster = 20;      // double word
constexpr uint16_t exfat_entry_data_length = 24;  // quad word
// Up-case table entry: the checksum of the table's bytes.
constexpr uint16_t exfat_table_checksum = 4;  // double word
// Volume label entry: its character count and up to 11 characters.
constexpr uint16_t exfat_label_length = 1;
constexpr uint16_t exfat_label_text = 2;
constexpr uint8_t exfat_label_max_units = 11;
// A file name entry's characters.
constexpr uint16_t exfat_name_text = 2;
constexpr uint8_t exfat_name_entry_units = 15;
constexpr uint8_t exfat_name_max_units = 255;
// A set is a file entry and up to 18 secondaries a name of 255 characters
// needs; the secondary count may say up to 255.
constexpr uint8_t exfat_set_max_entries = 1 + 1 + 17;

inline bool exfat_entry_in_use(uint8_t type) {
    return (type & exfat_in_use) != 0;
}
// The entry type whatever its in-use bit.
inline uint8_t exfat_live_type(uint8_t type) {
    return static_cast<uint8_t>(type | exfat_in_use);
}

// The checksum of a set of `entries` entries from its file entry (its own
// checksum field left out).
uint16_t exfat_set_checksum_of(const uint8_t* set, size_t entries);
// The set's stored checksum equals the checksum of its entries. A deleted
// set is checked as it was written: with the in-use bits of its types set.
bool exfat_set_holds(const uint8_t* set, size_t entries);
// The hash of a name of `count` up-cased characters.
uint16_t exfat_name_hash_of(const uint16_t* upcased, size_t count);
// The 32-bit checksum of an up-case table's bytes as stored.
uint32_t exfat_table_checksum_of(const uint8_t* bytes, size_t size);

// The full up-case table: every character's upper case. Built from the
// table as stored (a run FFFFh, N stands for N characters that map to
// themselves); characters past its end map to themselves.
struct UpcaseTable {
    uint16_t upper[65536];
};
void identity_upcase(UpcaseTable& table);
void expand_upcase(const uint8_t* bytes, size_t size, UpcaseTable& table);
