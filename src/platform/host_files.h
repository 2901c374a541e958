// Host files the program opens by name: the host's name for a name typed on
// the PC's keyboard, whether a file is the disc of a drive, and opening the
// files the user names (the key definition file, the output file of "build a
// file") so that nothing can hang: a pipe, device or directory is refused at
// once, before anything is read or cut. Reads the drive mappings; owns no
// state.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

// The host's name for a typed name: CP437 bytes become UTF-8. Returns the
// length written, or -1 for a name with a control byte (or one too long for
// the capacity).
int16_t host_file_name(const char* typed, char* host, uint16_t capacity);
// The letter of the drive whose disc is the host file (device, inode), or 0.
char drive_of_host_file(dev_t device, ino_t inode);
// True when the named file is an undo journal (of any image).
bool is_undo_journal(const char* name);

// Opens a regular file for reading. nullptr with errno set when it cannot
// be opened, or with `not_regular` set when the name is something else.
std::FILE* open_regular_file(const char* name, bool& not_regular);
// Creates a regular file, or cuts an existing one to nothing, for writing;
// fails as open_regular_file does (a non-file is left untouched).
std::FILE* create_regular_file(const char* name, bool& not_regular);
// Opens a regular file (made when missing) for writing at its end, keeping
// what it holds; fails as open_regular_file does.
std::FILE* append_regular_file(const char* name, bool& not_regular);
