// The named file and root directory jumps, and the directory update. Reads
// the DirectoryMemoryCopy and directory sectors; moves only DiscState side,
// track and sector (and sets `cluster`).
#pragma once
#include <cstdint>

// The separators of a typed path's parts.
inline bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

// Asks "File: " until a file is found (1, positioned on its first sector) or
// the answer is empty (0).
int16_t go_to_named_file();
void go_to_root_directory();
// 1 when a new copy is built (position unchanged); 0 on a disc of
// hand-described format (nothing done); -1 when the collection failed, after
// telling the user (the tables must not be used until a collection succeeds).
int16_t update_directory_copy();
// The first cluster of the file or directory named by a path from the root
// (the text is folded to upper case in place), or 0 when there is none. The
// position is back where it was on 0.
uint32_t find_file(char* path);
// The same from directory `directory` (0: the root), without folding or
// restoring the position.
uint32_t find_path(const char* path, uint32_t directory);
