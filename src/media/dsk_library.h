// libdsk, loaded with dlopen in the reader process alone (media/dsk_reader):
// the editor, and every run that opens no floppy container, never load or
// relocate it. The functions it gives are libdsk's own.
#pragma once
// libdsk.h uses size_t without including its header.
#include <stddef.h>
// clang-format off
#include <libdsk.h>
// clang-format on

#include <string>

namespace pc {

struct DskLibrary {
    decltype(&::dsk_reportfunc_set) reportfunc_set;
    decltype(&::dsk_open) open;
    decltype(&::dsk_close) close;
    decltype(&::dsk_strerror) strerror;
    decltype(&::dsk_getgeom) getgeom;
    decltype(&::dsk_drive_status) drive_status;
    decltype(&::dsk_drvname) drvname;
    decltype(&::dsk_drvdesc) drvdesc;
    decltype(&::dsk_ptrackids) ptrackids;
    decltype(&::dsk_xread) xread;
    decltype(&::dsk_pread) pread;
    decltype(&::dsk_xwrite) xwrite;
    decltype(&::dsk_pwrite) pwrite;
};

// The library's functions, loaded on the first call in this process; null
// with `error` saying which package to install when it cannot be loaded.
const DskLibrary* dsk_library(std::string& error);

}  // namespace pc
