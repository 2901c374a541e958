// Damaged sectors named by file: the sectors a ddrescue map file or a
// badblocks list names, and those a container reports with a CRC error,
// turned into the files (live or deleted), directories and system areas they
// hit. The parsers are pure over the text they are handed; the list kept is
// for one drive. Reads the ClusterMap and the deleted owners; reads sectors
// only to look for CRC errors; never writes the disc.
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

// The list that belongs to drive `drive` (0 = A): it replaces any list kept.
void keep_damage_list(uint16_t drive, DamageList& list);
// Sectors reported with a CRC error on the current drive: every sector of
// the volume is read once (a container's CRC errors come from its own
// format). Moves the position; false when memory ran out.
bool find_crc_error_sectors();
// The cause of damage of a logical sector of the current drive, or false.
bool sector_damage(uint32_t logical_sector, DamageCause& cause);
// Any damage known for the current drive.
bool damage_known();
// The lines of the damaged files list, one per file, directory or system
// area hit: "STORY.TXT  clusters 0005-0006  sectors 37-40  bad sector";
// `emit` takes each with the cluster it starts at (0 for a system area).
// Returns the number of damaged sectors seen, or -1 when memory ran out.
long damaged_file_lines(void (*emit)(const char* line, uint32_t cluster, void* context),
                        void* context);
// Forgets every list (tests, start-up).
void reset_damaged_sectors();
