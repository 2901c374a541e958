// libnbd, loaded when the first emulator disc is mapped: linking it in would
// load its TLS and XML libraries into every run, which costs more start-up
// time than recognising a disc. Owns the one handle of the library; the
// functions it gives are libnbd's own.
#pragma once
#include <libnbd.h>

#include <string>

namespace pc {

struct NbdLibrary {
    decltype(&::nbd_create) create;
    decltype(&::nbd_close) close;
    decltype(&::nbd_shutdown) shutdown;
    decltype(&::nbd_connect_socket) connect_socket;
    decltype(&::nbd_is_read_only) is_read_only;
    decltype(&::nbd_get_size) get_size;
    decltype(&::nbd_pread) pread;
    decltype(&::nbd_pwrite) pwrite;
    decltype(&::nbd_flush) flush;
    decltype(&::nbd_get_error) get_error;
};

// The library's functions, loaded on the first call; null with `error`
// saying which package to install when it cannot be loaded.
const NbdLibrary* nbd_library(std::string& error);

}  // namespace pc
