// A shared library opened with dlopen when it is first needed and its
// functions taken by name, so that the program links none of it and a run
// that never needs it never loads it.
#pragma once
#include <dlfcn.h>

#include <string>

namespace pc {

// Opens `soname`; null, with `error` naming `library` and the Debian
// `package` that installs it, when it cannot be opened.
void* open_library(const char* soname, const char* library, const char* package,
                   std::string& error);

// Function `name` of the opened library into `function`; false when it has none.
template <typename Function>
bool take_function(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

// The functions `load` takes, loaded by the first call; null (with the
// reason in `error`, at every call) when they could not be.
template <typename Library>
const Library* library_loaded_once(bool (*load)(Library&, std::string&), std::string& error) {
    static Library library{};
    static std::string load_error;
    static const bool loaded = load(library, load_error);
    if (!loaded) error = load_error;
    return loaded ? &library : nullptr;
}

}  // namespace pc
