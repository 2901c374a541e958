/*
 * Looks up the libnbd functions by name at run time and hands them out as one table, so a missing
 * library becomes an error text for the drive being opened.
 */
#include "media/nbd_library.h"

#include "media/loaded_library.h"

namespace pc {

namespace {

bool load(NbdLibrary& l, std::string& error) {
    void* handle = open_library("libnbd.so.0", "libnbd", "libnbd0", error);
    if (handle == nullptr) return false;
    // The chain stops at the first name not found and leaves the later pointers unfilled, so the
    // table may be used only when this is true.
    const bool all = take_function(handle, "nbd_create", l.create) &&
                     take_function(handle, "nbd_close", l.close) &&
                     take_function(handle, "nbd_shutdown", l.shutdown) &&
                     take_function(handle, "nbd_connect_socket", l.connect_socket) &&
                     take_function(handle, "nbd_is_read_only", l.is_read_only) &&
                     take_function(handle, "nbd_get_size", l.get_size) &&
                     take_function(handle, "nbd_pread", l.pread) &&
                     take_function(handle, "nbd_pwrite", l.pwrite) &&
                     take_function(handle, "nbd_flush", l.flush) &&
                     take_function(handle, "nbd_get_error", l.get_error);
    if (!all) error = "libnbd lacks a function this program needs";
    return all;
}

}  // namespace

// NbdDisc keeps a reference to the table and calls through it in its destructor, so the table must
// outlive every disc.
const NbdLibrary* nbd_library(std::string& error) {
    return library_loaded_once(load, error);
}

}  // namespace pc
