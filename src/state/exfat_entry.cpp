/*
 * Computes the rotate-and-add sums that exFAT keeps over entry sets, names and the up-case table,
 * and unpacks that table. Both public set functions go through set_checksum and differ only in the
 * type bits they put back. The caller owns the buffers and vouches for their sizes.
 */
#include "state/exfat_entry.h"

#include <initializer_list>

#include "state/little_endian.h"

namespace {

uint16_t set_checksum(const uint8_t* set, size_t entries, uint8_t type_bits) {
    uint16_t checksum = 0;
    const size_t bytes = entries * exfat_entry_size;
    for (size_t k = 0; k < bytes; ++k) {
        if (k == exfat_set_checksum || k == exfat_set_checksum + 1) continue;
        // Only the first byte of each entry is a type, so a deleted 05h is summed as 85h.
        const uint8_t byte = k % exfat_entry_size == 0 ? set[k] | type_bits : set[k];
        checksum = static_cast<uint16_t>(((checksum & 1) ? 0x8000 : 0) + (checksum >> 1) + byte);
    }
    return checksum;
}

}  // namespace

uint16_t exfat_set_checksum_of(const uint8_t* set, size_t entries) {
    return set_checksum(set, entries, 0);
}

bool exfat_set_holds(const uint8_t* set, size_t entries) {
    const uint8_t bits = exfat_entry_in_use(set[0]) ? 0 : exfat_in_use;
    return set_checksum(set, entries, bits) == le16(set + exfat_set_checksum);
}

uint16_t exfat_name_hash_of(const uint16_t* upcased, size_t count) {
    uint16_t hash = 0;
    for (size_t k = 0; k < count; ++k) {
        // Low byte first, whatever the host's byte order.
        for (const uint8_t byte :
             {static_cast<uint8_t>(upcased[k]), static_cast<uint8_t>(upcased[k] >> 8)})
            hash = static_cast<uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
    }
    return hash;
}

uint32_t exfat_table_checksum_of(const uint8_t* bytes, size_t size) {
    uint32_t checksum = 0;
    for (size_t k = 0; k < size; ++k)
        checksum = ((checksum & 1) ? 0x80000000u : 0) + (checksum >> 1) + bytes[k];
    return checksum;
}

void identity_upcase(UpcaseTable& table) {
    for (uint32_t c = 0; c < 65536; ++c) table.upper[c] = static_cast<uint16_t>(c);
}

void expand_upcase(const uint8_t* bytes, size_t size, UpcaseTable& table) {
    // Filling the identity first lets runs and missing characters simply be skipped.
    identity_upcase(table);
    uint32_t character = 0;
    for (size_t k = 0; k + 1 < size && character < 65536; k += 2) {
        const uint16_t value = le16(bytes + k);
        // FFFFh as the last word has no count after it and is stored as a plain mapping. A run can
        // carry character past 65535, which ends the loop before another write.
        if (value == 0xFFFF && k + 3 < size) {
            character += le16(bytes + k + 2);
            k += 2;
            continue;
        }
        table.upper[character++] = value;
    }
}
