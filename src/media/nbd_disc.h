// Emulator hard-disc images (qcow2, VMDK, dynamic and differencing VHD, VDI,
// VHDX) as drives: libnbd starts qemu-nbd on the image through socket
// activation and talks to it. The only module that calls libnbd.
#pragma once
#include <memory>
#include <string>

#include "media/drive.h"

namespace pc {

// Opens `path` as an image of qemu format `format` ("qcow2", "vpc", ...).
// On failure returns nullptr with `error` saying why, naming the package to
// install when qemu-nbd is missing.
std::unique_ptr<Drive> open_nbd_disc(const std::string& path, const std::string& format,
                                     bool read_only, std::string& error);

}  // namespace pc
