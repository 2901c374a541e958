/*
 * Binds the libdsk functions the reader process calls into one table of pointers, looked up by
 * name at run time, so a missing library gives an error message instead of a program that cannot
 * start.
 */
#include "media/dsk_library.h"

#include "media/loaded_library.h"

namespace pc {

namespace {

bool load(DskLibrary& l, std::string& error) {
    void* handle = open_library("libdsk.so.4", "libdsk", "libdsk4", error);
    if (handle == nullptr) return false;
    // The chain stops at the first name not found and leaves the later pointers untouched, so the
    // table is fit for use only when this function returns true.
    const bool all = take_function(handle, "dsk_reportfunc_set", l.reportfunc_set) &&
                     take_function(handle, "dsk_open", l.open) &&
                     take_function(handle, "dsk_close", l.close) &&
                     take_function(handle, "dsk_strerror", l.strerror) &&
                     take_function(handle, "dsk_getgeom", l.getgeom) &&
                     take_function(handle, "dsk_drive_status", l.drive_status) &&
                     take_function(handle, "dsk_drvname", l.drvname) &&
                     take_function(handle, "dsk_drvdesc", l.drvdesc) &&
                     take_function(handle, "dsk_ptrackids", l.ptrackids) &&
                     take_function(handle, "dsk_xread", l.xread) &&
                     take_function(handle, "dsk_pread", l.pread) &&
                     take_function(handle, "dsk_xwrite", l.xwrite) &&
                     take_function(handle, "dsk_pwrite", l.pwrite);
    // The text is the same whichever name was missing.
    if (!all) error = "libdsk lacks a function this program needs";
    return all;
}

}  // namespace

const DskLibrary* dsk_library(std::string& error) {
    return library_loaded_once(load, error);
}

}  // namespace pc
