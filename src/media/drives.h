// Image files and block devices as drives: the whole file or device opened
// for the mapping of a drive (media/drive_mapping), which finds the volume on
// it and locks it. The only module that opens flat images or devices.
#pragma once
#include <cstdint>
#include <string>

#include "media/medium.h"

namespace pc {

// Opens the image file or block device at `path`, for writing unless
// `read_only` or the file cannot be written. On failure the medium holds no
// disc and `error` says why.
Medium open_image_medium(const std::string& path, bool read_only, std::string& error);

}  // namespace pc
