#include "media/dsk_library.h"

#include <dlfcn.h>

namespace pc {

namespace {

template <typename Function>
bool take(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

bool load(DskLibrary& l, std::string& error) {
    void* handle = ::dlopen("libdsk.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "libdsk cannot be loaded (install the Debian package libdsk4): ";
        error += ::dlerror();
        return false;
    }
    const bool all =
        take(handle, "dsk_reportfunc_set", l.reportfunc_set) && take(handle, "dsk_open", l.open) &&
        take(handle, "dsk_close", l.close) && take(handle, "dsk_strerror", l.strerror) &&
        take(handle, "dsk_getgeom", l.getgeom) &&
        take(handle, "dsk_drive_status", l.drive_status) &&
        take(handle, "dsk_drvname", l.drvname) && take(handle, "dsk_drvdesc", l.drvdesc) &&
        take(handle, "dsk_ptrackids", l.ptrackids) && take(handle, "dsk_xread", l.xread) &&
        take(handle, "dsk_pread", l.pread) && take(handle, "dsk_xwrite", l.xwrite) &&
        take(handle, "dsk_pwrite", l.pwrite);
    if (!all) error = "libdsk lacks a function this program needs";
    return all;
}

}  // namespace

const DskLibrary* dsk_library(std::string& error) {
    static DskLibrary library{};
    static std::string load_error;
    static const bool loaded = load(library, load_error);
    if (!loaded) error = load_error;
    return loaded ? &library : nullptr;
}

}  // namespace pc
