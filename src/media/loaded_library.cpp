/*
 * Loads a shared library with its symbols resolved at once, so a missing one fails here, not at a
 * later call.
 */
#include "media/loaded_library.h"

namespace pc {

void* open_library(const char* soname, const char* library, const char* package,
                   std::string& error) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = std::string(library) + " cannot be loaded (install the Debian package " + package +
                "): " + ::dlerror();
    }
    return handle;
}

}  // namespace pc
