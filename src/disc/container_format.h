// What a disc container on the current drive tells the user: the geometry of
// its first track as suggested answers of the hand-described format dialog,
// and, at the drive prompt, that its format can only be read. Reads the
// drive through the PC; writes only the screen and the keyboard buffer.
#pragma once
#include <cstdint>

// Suggested answers; every field 0 when the drive is no container.
struct SuggestedFormat {
    int16_t side_index = 0;  // into the options of "number of sides"
    int16_t size_index = 0;  // into the options of "physical sector size in bytes"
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
