// Disc containers among the drive mappings: the type prefixes a mapping may
// carry (imd:, edsk:, qcow2:, vhd: ...), recognition of a container by its
// contents, and opening it through libdsk or qemu-nbd. Flat images are left
// to pc/drives untouched.
#pragma once
#include <memory>
#include <string>

#include "pc/drive.h"
#include "pc/drives.h"

namespace pc {

// Takes a leading "TYPE:" naming a container format off `path` into `type`;
// false (and nothing changed) when the text starts with no such prefix.
bool take_container_prefix(std::string& path, std::string& type);

// True when the file's contents name a container format.
bool is_container(const std::string& path);

// Opens the container a mapping names, by its prefix or its contents. Returns
// nullptr with `error` empty when the file is no container (a flat image),
// and nullptr with `error` set when the container cannot be opened.
std::unique_ptr<Drive> open_container(const DriveMapping& target, std::string& error);

}  // namespace pc
