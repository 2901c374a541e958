#include "media/nbd_library.h"

#include <dlfcn.h>

namespace pc {

namespace {

template <typename Function>
bool take(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

bool load(NbdLibrary& l, std::string& error) {
    void* handle = ::dlopen("libnbd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "libnbd cannot be loaded (install the Debian package libnbd0): ";
        error += ::dlerror();
        return false;
    }
    const bool all = take(handle, "nbd_create", l.create) && take(handle, "nbd_close", l.close) &&
                     take(handle, "nbd_shutdown", l.shutdown) &&
                     take(handle, "nbd_connect_socket", l.connect_socket) &&
                     take(handle, "nbd_is_read_only", l.is_read_only) &&
                     take(handle, "nbd_get_size", l.get_size) &&
                     take(handle, "nbd_pread", l.pread) && take(handle, "nbd_pwrite", l.pwrite) &&
                     take(handle, "nbd_flush", l.flush) &&
                     take(handle, "nbd_get_error", l.get_error);
    if (!all) error = "libnbd lacks a function this program needs";
    return all;
}

}  // namespace

const NbdLibrary* nbd_library(std::string& error) {
    static NbdLibrary library{};
    static std::string load_error;
    static const bool loaded = load(library, load_error);
    if (!loaded) error = load_error;
    return loaded ? &library : nullptr;
}

}  // namespace pc
