/*
 * Maps FAT bytes back to clusters, writes entries and sorts their values into meanings. The end
 * and reserved ranges of the 12, 16 and 32-bit widths are reckoned from the bad-cluster mark, so
 * fat_bad_cluster is the base of the others; exFAT has its own marks and its own function.
 * fat_entry_store expects a pointer to the entry's first byte, as fat_entry_offset gives it.
 */
#include "state/fat_entry.h"

#include "state/little_endian.h"

uint32_t fat_bad_cluster(FatWidth width) {
    switch (width) {
        case FatWidth::bits_12:
            return fat12_bad_cluster;
        case FatWidth::bits_16:
            return fat16_bad_cluster;
        case FatWidth::bits_32:
            return fat32_bad_cluster;
    }
    return fat16_bad_cluster;
}

uint32_t fat_end_of_chain(FatWidth width) {
    // For 12 bits, FF7h + 8 = FFFh: every bit of the cluster number set, as in the other widths.
    return fat_bad_cluster(width) + 8;
}

uint32_t fat_entry_cluster_at(uint32_t fat_byte, bool high_digit, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12: {
            // Bytes 3k, 3k+1 and 3k+2 hold clusters 2k and 2k+1; the middle
            // byte's low digit ends 2k and its high digit starts 2k+1.
            const uint32_t pair = fat_byte / 3;
            const uint32_t in_pair = fat_byte % 3;
            // Byte 4 is the middle of pair 1: its low digit belongs to cluster 2, its high digit
            // to cluster 3.
            const bool second = in_pair == 2 || (in_pair == 1 && high_digit);
            return 2 * pair + (second ? 1 : 0);
        }
        case FatWidth::bits_16:
            return fat_byte / 2;
        case FatWidth::bits_32:
            return fat_byte / 4;
    }
    return 0;
}

void fat_entry_store(uint8_t* bytes, uint32_t cluster, uint32_t value, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12:
            // Storing ABCh for an odd cluster puts Ch in the high digit of the first byte and ABh
            // in the second; for an even one, BCh in the first and Ah in the low digit of the
            // second.
            if (cluster & 1) {
                bytes[0] = static_cast<uint8_t>((bytes[0] & 0x0F) | (value << 4 & 0xF0));
                bytes[1] = static_cast<uint8_t>(value >> 4);
            } else {
                bytes[0] = static_cast<uint8_t>(value);
                bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF0) | (value >> 8 & 0x0F));
            }
            return;
        case FatWidth::bits_16:
            bytes[0] = static_cast<uint8_t>(value);
            bytes[1] = static_cast<uint8_t>(value >> 8);
            return;
        case FatWidth::bits_32: {
            const uint32_t kept =
                (le32(bytes) & ~fat32_cluster_mask) | (value & fat32_cluster_mask);
            for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(kept >> (8 * k));
            return;
        }
    }
}

FatEntryMeaning exfat_entry_meaning(uint32_t cluster, uint32_t value, uint32_t cluster_limit) {
    if (cluster < 2) return FatEntryMeaning::reserved;
    if (value == 0) return FatEntryMeaning::free;
    if (value == exfat_bad_cluster) return FatEntryMeaning::bad;
    if (value == exfat_end_of_chain) return FatEntryMeaning::end;
    // The end mark has already returned, so the values above the bad mark here are FFFFFFF8h to
    // FFFFFFFEh.
    if (value == 1 || value > exfat_bad_cluster) return FatEntryMeaning::reserved;
    return value < cluster_limit ? FatEntryMeaning::next : FatEntryMeaning::past_end;
}

FatEntryMeaning fat_entry_meaning(uint32_t cluster, uint32_t value, FatWidth width,
                                  uint32_t cluster_limit) {
    if (cluster < 2) return FatEntryMeaning::reserved;
    if (value == 0) return FatEntryMeaning::free;
    const uint32_t bad = fat_bad_cluster(width);
    if (value == bad) return FatEntryMeaning::bad;
    if (value > bad) return FatEntryMeaning::end;
    // For 12 bits this takes FF0h to FF6h. It comes before the limit test so that a reserved value
    // is not followed as a link, however large cluster_limit is.
    if (value == 1 || value >= bad - 7) return FatEntryMeaning::reserved;
    return value < cluster_limit ? FatEntryMeaning::next : FatEntryMeaning::past_end;
}
