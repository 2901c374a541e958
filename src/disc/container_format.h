// What a disc container on the current drive tells the user: the geometry of
// its first track as suggested answers of the hand-described format dialog,
// and, at the drive prompt, that its format can only be read. Reads the
// drive through the PC; writes only the screen and the keyboard buffer.
#pragma once
#include <cstdint>

// The sector sizes the hand-described format dialog offers, in its order.
inline constexpr uint16_t offered_sector_sizes[] = {128, 256, 512, 1024, 2048, 4096};
constexpr int offered_sector_size_count =
    sizeof offered_sector_sizes / sizeof offered_sector_sizes[0];

// Suggested answers: a single side of 256-byte sectors and no geometry when
// the drive is no container.
struct SuggestedFormat {
    int16_t side_index = 0;  // into the options of "number of sides"
    int16_t size_index = 1;  // into offered_sector_sizes
    uint16_t tracks = 0, first_sector = 0, sectors = 0;
    bool known = false;
};

SuggestedFormat suggested_format(uint16_t drive);
// Puts the digits of `value` in the keyboard buffer, so that the next line
// read starts with them (Return takes them, Backspace changes them).
void type_ahead(uint16_t value, bool known);
// After the drive letter: a note when the drive's container is read-only.
void report_read_only_container(uint16_t drive);
// True for a drive read by the sector IDs of its tracks (a floppy
// container), the one kind that reports CRC errors of its own.
bool drive_keeps_sector_ids(uint16_t drive);
