/*
 * Recognises an exFAT boot sector, decodes its fields, judges the layout they describe and sums
 * the boot region. read_exfat_boot decodes whatever bytes it gets, so its result means something
 * only for a sector that is_exfat_boot_sector accepts. The caller carries the running checksum
 * from sector to sector and then compares it with the checksum sector.
 */
#include "state/exfat_boot.h"

#include <cstring>

#include "state/little_endian.h"

namespace {

constexpr char signature[] = "EXFAT   ";

}  // namespace

bool is_exfat_boot_sector(const uint8_t* s) {
    return std::memcmp(s + exfat_name, signature, sizeof signature - 1) == 0 && s[510] == 0x55 &&
           s[511] == 0xAA;
}

ExfatBoot read_exfat_boot(const uint8_t* s) {
    return ExfatBoot{le64(s + exfat_volume_length),
                     le32(s + exfat_fat_offset),
                     le32(s + exfat_fat_length),
                     le32(s + exfat_cluster_heap_offset),
                     le32(s + exfat_cluster_count),
                     le32(s + exfat_root_cluster),
                     le32(s + exfat_serial),
                     le16(s + exfat_volume_flags),
                     s[exfat_bytes_per_sector_shift],
                     s[exfat_sectors_per_cluster_shift],
                     s[exfat_fat_count]};
}

bool is_usable_exfat_boot(const ExfatBoot& b) {
    if (b.bytes_per_sector_shift < exfat_smallest_sector_shift ||
        b.bytes_per_sector_shift > exfat_largest_sector_shift)
        return false;
    // Bounds the later shift: with a sector shift of at least 9, the cluster shift is at most 16,
    // so a 32-bit cluster count still fits in 64 bits.
    if (b.bytes_per_sector_shift + b.sectors_per_cluster_shift > exfat_largest_cluster_shift)
        return false;
    if (b.fat_count < 1 || b.fat_count > 2 || b.fat_length == 0 || b.cluster_count == 0)
        return false;
    const uint64_t fats_end = b.fat_offset + uint64_t{b.fat_count} * b.fat_length;
    const uint64_t heap_end =
        b.cluster_heap_offset + (uint64_t{b.cluster_count} << b.sectors_per_cluster_shift);
    // Sector 24 is the first after both boot regions. Heap clusters number from 2, so a count of
    // 10 allows roots 2 to 11; testing for 2 first keeps the unsigned subtraction from wrapping.
    return b.fat_offset >= 24 && fats_end <= b.cluster_heap_offset && heap_end <= b.volume_length &&
           b.root_cluster >= 2 && b.root_cluster - 2u < b.cluster_count;
}

uint32_t exfat_boot_checksum(uint32_t checksum, const uint8_t* sector, uint16_t bytes,
                             uint32_t index) {
    for (uint16_t k = 0; k < bytes; ++k) {
        if (index == 0 &&
            (k == exfat_volume_flags || k == exfat_volume_flags + 1 || k == exfat_percent_in_use))
            continue;
        // Rotates right one bit, then adds: a sum of 1 and a byte of 2 give 80000002h.
        checksum = ((checksum & 1) ? 0x80000000u : 0) + (checksum >> 1) + sector[k];
    }
    return checksum;
}

bool exfat_checksum_sector_holds(const uint8_t* sector, uint16_t bytes, uint32_t checksum) {
    for (uint16_t k = 0; k + 4 <= bytes; k += 4)
        if (le32(sector + k) != checksum) return false;
    return true;
}
