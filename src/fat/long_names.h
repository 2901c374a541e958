// The long names of the collected files, kept in one pool of UTF-8 text so
// that a file without one costs nothing but its record's zero handle. Each
// name keeps, for a deleted file, the first letter of its short name that
// the long name's checksum restores. Filled by the directory collection,
// released with it.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;

// Keeps a name for `record` (its handle set); false when memory ran out (the
// record then has no long name).
bool keep_long_name(FileRecord& record, const char* utf8, size_t length, uint8_t restored_letter);
// The long name of a record's handle in UTF-8, or null for handle 0.
const char* long_name_text(uint32_t handle);
// A deleted record's first letter its long name restores (by handle), or 0.
uint8_t restored_letter(uint32_t handle);
// Changes whenever the pool is released, so that a handle kept across a new
// collection is known as stale.
uint32_t long_name_generation();
void release_long_names();
