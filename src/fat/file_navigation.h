// The cluster part of the status line, the named file and root directory
// jumps, and the directory update. Reads the DirectoryMemoryCopy and directory
// sectors; moves only DiscState side, track and sector (and sets `cluster`).
#pragma once
#include <cstdint>

#include "ui/status_cells.h"

// Prints the logical sector, the cluster and its owner (status rows 1 and 2)
// and sets DiscState `cluster`. Array lookups only: it runs on every repaint.
void show_cluster_status();
// The owner's name of a cluster (dashes for none) and "  <DIR>" for a
// directory's cluster.
void show_cluster_owner(uint32_t cluster);
// "unreadable" after the owner (or the stars) while the current sector is
// one the damaged sectors name; nothing otherwise.
void show_damage_mark(const char* before);
// What show_cluster_status would show, as the status line's layout and its
// logical sector and cluster numbers; sets DiscState `cluster` as it does.
void describe_cluster_status(StatusLayout& layout, uint32_t (&numbers)[status_number_count]);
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
