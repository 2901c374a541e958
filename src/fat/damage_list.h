// Lists of damaged sectors: a ddrescue map file or a badblocks list read
// into runs of damaged bytes or sectors, each with its cause. Pure over the
// text it is handed; memory comes from the allocation seam.
#pragma once
#include <cstddef>
#include <cstdint>

enum class DamageCause : uint8_t {
    bad_sector,
    non_tried,
    non_trimmed,
    non_scraped,
    listed,
    crc_error
};

// "bad sector", "non-tried", "non-trimmed", "non-scraped", "listed bad",
// "CRC error".
const char* damage_cause_name(DamageCause cause);

// Damaged bytes of the drive (a ddrescue map gives bytes), or whole sectors
// (a badblocks list, a CRC error).
struct DamagedRun {
    uint64_t start;
    uint64_t length;
    bool in_sectors;
    DamageCause cause;
};

struct DamageList {
    DamagedRun* runs = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// Reads a ddrescue map file (comment lines, the status line, then
// "pos size status" lines whose status is one of + - * / ?; every run not
// "+" is damaged) or, when its first line holds a single number, a badblocks
// list of sector numbers, one a line. 1 read, 0 out of memory, -1 not such a file
// (`bad_line` numbers the first line that is neither, from 1).
int16_t parse_damage_list(const char* text, size_t length, DamageList& list, uint32_t& bad_line);
// Appends one run (merged with the last when it continues it); false when
// memory ran out.
bool add_damaged_run(DamageList& list, const DamagedRun& run);
void release_damage_list(DamageList& list);
