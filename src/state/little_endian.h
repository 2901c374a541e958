// Little-endian fields of the structures on a disc and in the journal: boot
// sectors, directory entries, FAT entries, partition tables. Pure functions
// over bytes; includes nothing of the program.
#pragma once
#include <cstdint>

// The word, double word or quad word stored at `p`, lowest byte first.
inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    return le16(p) | uint32_t{le16(p + 2)} << 16;
}
inline uint64_t le64(const uint8_t* p) {
    return le32(p) | uint64_t{le32(p + 4)} << 32;
}
