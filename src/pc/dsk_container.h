// Floppy disc containers (IMD, EDSK, TeleDisk, CopyQM and the other formats
// libdsk reads) as drives: by sector ID on the BIOS route, by logical sector
// on the DOS route. The only module that calls libdsk; never sees flat images.
#pragma once
#include <memory>
#include <string>

#include "pc/drive.h"

namespace pc {

// The libdsk driver name that recognises the file by its contents, or "" when
// none of the formats with a header of their own does.
std::string detect_dsk_container(const std::string& path);

// Opens `path` as a libdsk container of driver `type`. On failure returns
// nullptr with `error` saying why.
std::unique_ptr<Drive> open_dsk_container(const std::string& path, const std::string& type,
                                          bool read_only, std::string& error);

}  // namespace pc
