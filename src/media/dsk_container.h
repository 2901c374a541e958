// Floppy disc containers (IMD, EDSK, TeleDisk, CopyQM and the other formats
// libdsk reads) as drives: by sector ID on the BIOS route, by logical sector
// on the DOS route. libdsk runs only in reader processes (media/dsk_reader);
// never sees flat images.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/drive.h"

namespace pc {

// The libdsk driver of the format whose signature the file's first bytes
// carry, or nullptr.
const char* dsk_container_type(const uint8_t* first, size_t length);

// Opens `path` as a libdsk container of driver `type`. On failure returns
// nullptr with `error` saying why.
std::unique_ptr<Drive> open_dsk_container(const std::string& path, const std::string& type,
                                          bool read_only, std::string& error);

}  // namespace pc
