// Trim to size for build a file: the size of the file whose cluster went out
// first, and the question that cuts the output to it or to a typed size
// before the close. Reads the ClusterMap and FileRecords; writes only the output file it
// is handed, and only after a Y.
#pragma once
#include <cstdint>
#include <cstdio>

// A new output file: no size known.
void forget_file_size();
// Learns the size of the file (live or deleted) that owns `cluster`; nothing
// for a directory's cluster or one no file holds.
void learn_file_size(uint32_t cluster);
bool file_size_known();
// The size learnt (0 when none is known).
uint32_t known_file_size();
// "  (STORY.TXT: 6073 bytes)" for the dialog, or "" when no size is known.
const char* file_size_text();
// ", T to cut to size and close" for the dialog while a size is known.
const char* cut_choice_text();
// The T choice: asks whether to cut the output to the known size (Y, N, or
// a size in bytes, confirmed with Y) and cuts it. 1 cut (the caller closes
// the file), 0 nothing cut (the file stays as it was), -1 the cut failed
// (the user was told).
int16_t offer_cut(std::FILE* output, uint32_t length);
