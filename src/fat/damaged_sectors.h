// Damaged sectors named by file: the sectors a damage list names
// (damage_list.h), and those a container reports with a CRC error, turned
// into the files (live or deleted), directories and system areas they hit.
// The list kept is for one drive. Reads the ClusterMap and the deleted
// owners; reads sectors only to look for CRC errors; never writes the disc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fat/damage_list.h"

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
// Calls `visit` with the sectors [first, end) of each damaged run known for
// the current drive, listed ones first, then CRC errors.
void for_each_damaged_run(void (*visit)(uint64_t first, uint64_t end, void* context),
                          void* context);
// The lines of the damaged files list, one per file, directory or system
// area hit (a deleted file by the clusters of its proposed chain): "STORY.TXT  clusters 0005-0006
// sectors 37-40  bad sector"; `emit` takes each with the cluster it starts at (0 for a system
// area). Returns the number of damaged sectors seen, or -1 when memory ran out.
long damaged_file_lines(void (*emit)(const char* line, uint32_t cluster, void* context),
                        void* context);
// Forgets every list (tests, start-up).
void reset_damaged_sectors();
