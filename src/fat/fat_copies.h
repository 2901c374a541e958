// The FAT copies of a disc: which copy the collection reads, the comparison
// of every copy with the first, and the notice of a difference. Reads FAT
// sectors from the disc through the SectorBuffer; never writes the disc.
#pragma once
#include <cstdint>

// Reads the first `sectors` sectors of copy `disc.fat.fat_in_use` into fat_copy
// (the first copy when the boot sector gives fewer; a FAT not held whole is
// read a sector at a time when asked for). 1 done, -1 a sector could not be
// read.
int16_t read_fat_in_use(uint32_t sectors);
// Sector k of the copy in use into `into` (bytes_per_sector bytes), leaving
// the position, the statuses and the SectorBuffer as they were: 0, or the
// disc status of the read that failed.
uint16_t read_fat_sector_aside(uint32_t k, uint8_t* into);
// Reads the first `sectors` sectors of FAT copy `copy` into `bytes`; a
// sector that cannot be read is left as zeros and counted. Returns the count
// of unreadable sectors. Moves the position.
uint32_t read_fat_copy(uint16_t copy, uint8_t* bytes, uint32_t sectors);
// Counts, among the first `sectors` FAT sectors, those where any copy
// differs from the first (a sector that cannot be read counts as differing)
// into differing_fat_sectors. With the copy in use held in memory the count
// is made now (moving the position); a FAT not held is only marked for
// comparison, made later a chunk at a time (differing_fat_sectors 0 until
// it ends).
void compare_fat_copies(uint32_t sectors);
// True while a comparison waits to be made or to end.
bool fat_comparison_pending();
// Compares the next chunk of a pending comparison (bounded work, the
// position, statuses and SectorBuffer kept); true while more remains. Its end
// arms the notice when the disc was recognised before it.
bool continue_fat_comparison();
// Ends a pending comparison at once: for whatever reads its count.
void finish_fat_comparison();
// The message row tells of a difference once per recognised disc: arm when
// the disc is recognised (or, for a comparison still pending, when it ends);
// take gives the text the first time, then null.
void arm_fat_difference_notice();
const char* take_fat_difference_notice();
// Disarms the notice and drops a pending comparison (a disc about to be
// recognised, start-up and tests).
void reset_fat_copies();
// The statistics line for a difference, or null when the copies agree (a
// pending comparison is finished first).
const char* fat_difference_text();
// The collection reads the next copy (after the last, the first again).
// 1 switched and collected, 0 a disc with one copy or not MS-DOS (the user
// was told, or nothing to do), -1 the collection failed (told; the tables
// must not be used).
int16_t switch_fat_copy();
