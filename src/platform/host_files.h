// Questions about host files the program opens by name: the host's name for
// a name typed on the PC's keyboard, and whether a file is the disc of a
// drive. Reads the drive mappings; changes nothing.
#pragma once
#include <sys/types.h>

#include <cstdint>

// The host's name for a typed name: CP437 bytes become UTF-8. Returns the
// length written, or -1 for a name with a control byte (or one too long for
// the capacity).
int16_t host_file_name(const char* typed, char* host, uint16_t capacity);
// The letter of the drive whose disc is the host file (device, inode), or 0.
char drive_of_host_file(dev_t device, ino_t inode);
