// The long names of the collected files, kept in one pool of their UCS-2
// characters as the slots hold them (copied, never converted, so that the
// collection stays fast), so that a file without one costs nothing but its
// record's zero handle. Each
// name keeps, for a deleted file, the first letter of its short name that
// the long name's checksum restores. Filled by the directory collection,
// released with it.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;

// Keeps a name for `record` (its handle set); false when memory ran out (the
// record then has no long name).
bool keep_long_name(FileRecord& record, const uint16_t* units, uint16_t count,
                    uint8_t restored_letter);
// The characters of a record's long name by its handle, and their count (0
// and null for handle 0).
uint16_t long_name_units(uint32_t handle, const uint16_t*& units);
// A deleted record's first letter its long name restores (by handle), or 0.
uint8_t restored_letter(uint32_t handle);
// The name a message gives a file: its long name in code page 437 ("?" for
// what it lacks), cut to `size` - 1 characters with "..." at the end, or
// else its short name as Ctrl-F takes it.
void file_display_name(const FileRecord& record, char* text, size_t size);
// Names kept since the pool was last released.
uint32_t long_name_count();
// Changes whenever the pool is released, so that a handle kept across a new
// collection is known as stale.
uint32_t long_name_generation();
void release_long_names();
