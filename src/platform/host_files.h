// Opening files the user names (the key definition file, the output file of
// "build a file") so that nothing can hang: a pipe, device or directory is
// refused at once, before anything is read or cut. Owns no state.
#pragma once
#include <cstdio>

// Opens a regular file for reading. nullptr with errno set when it cannot
// be opened, or with `not_regular` set when the name is something else.
std::FILE* open_regular_file(const char* name, bool& not_regular);
// Creates a regular file, or cuts an existing one to nothing, for writing;
// fails as open_regular_file does (a non-file is left untouched).
std::FILE* create_regular_file(const char* name, bool& not_regular);
