// Disc containers among the drive mappings: the type prefixes a mapping may
// carry (imd:, edsk:, qcow2:, vhd: ...), recognition of a container by its
// contents, and opening it whole through libdsk or qemu-nbd. Flat images are
// left to media/drives untouched.
#pragma once
#include <string>

#include "media/drive_mapping.h"
#include "media/medium.h"

namespace pc {

// Takes a leading "TYPE:" naming a container format off `path` into `type`;
// false (and nothing changed) when the text starts with no such prefix.
bool take_container_prefix(std::string& path, std::string& type);

// True when the file's contents name a container format.
bool is_container(const std::string& path);

// Opens the container a mapping names, by its prefix or its contents, as a
// whole disc. Holds no disc with `error` empty when the file is no container
// (a flat image), and none with `error` set when the container cannot be
// opened (a floppy container is refused a partition number).
Medium open_container(const DriveMapping& target, std::string& error);

}  // namespace pc
