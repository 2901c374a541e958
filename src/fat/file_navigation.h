// The cluster part of the status line, the cluster-chain commands, the named
// file and root directory jumps, and the directory update.
#pragma once
#include <cstdint>

void show_cluster_status();
int16_t go_to_named_file();
void go_to_root_directory();
// 1 on success; -1 when the collection failed, after telling the user (the
// tables must not be used until a collection succeeds).
int16_t update_directory_copy();
int16_t find_file();
int16_t find_path(const char* path);
