// A disc image served by qemu-nbd, which libnbd starts as its child on a
// socket of its own (no kernel nbd device, no socket path). Every confirmed
// write is flushed before it succeeds; closing the handle ends the server.
// Reads come through one aligned window of the disc, fetched whole, since a
// round trip per sector would make a whole-disc search crawl; qemu-nbd holds
// the image's lock, so only our own writes change it, and they go through.
#include "pc/nbd_disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/nbd_library.h"

namespace pc {

namespace {

constexpr const char server[] = "qemu-nbd";
constexpr uint64_t window_size = 1 << 20;

// True when `program` is an executable file in one of the PATH folders.
bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string file = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

class NbdDisc : public Drive {
  public:
    NbdDisc(const NbdLibrary& nbd_library, nbd_handle* nbd, uint64_t size, bool read_only,
            const struct stat& st)
        : lib_(nbd_library),
          nbd_(nbd),
          size_(size),
          read_only_(read_only),
          device_(st.st_dev),
          inode_(st.st_ino) {}
    ~NbdDisc() override {
        lib_.shutdown(nbd_, 0);
        lib_.close(nbd_);
    }
    NbdDisc(const NbdDisc&) = delete;
    NbdDisc& operator=(const NbdDisc&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }
    bool same_file(uint64_t device, uint64_t inode) const override {
        return device == device_ && inode == inode_;
    }

    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (!inside(offset, length)) return status_sector_not_found;
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t done = 0; done < length;) {
            uint64_t at = offset + done;
            // A window that cannot be read whole is read as asked, so that
            // only the damaged sectors fail.
            if (!in_window(at) && !fetch_window(at))
                return lib_.pread(nbd_, out + done, length - done, at, 0) == 0 ? status_ok
                                                                               : status_crc_error;
            size_t part = static_cast<size_t>(
                std::min<uint64_t>(length - done, window_base_ + window_.size() - at));
            std::memcpy(out + done, window_.data() + (at - window_base_), part);
            done += part;
        }
        return status_ok;
    }

    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        if (read_only_) return status_write_protected;
        if (!inside(offset, length)) return status_sector_not_found;
        window_.clear();  // whatever happens next, the window is read afresh
        if (length > 0 && lib_.pwrite(nbd_, buffer, length, offset, 0) != 0)
            return status_write_fault;
        return lib_.flush(nbd_, 0) == 0 ? status_ok : status_write_fault;
    }

  private:
    bool inside(uint64_t offset, size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    bool in_window(uint64_t at) const {
        return at >= window_base_ && at - window_base_ < window_.size();
    }
    bool fetch_window(uint64_t at) {
        window_base_ = at / window_size * window_size;
        window_.resize(static_cast<size_t>(std::min(window_size, size_ - window_base_)));
        if (lib_.pread(nbd_, window_.data(), window_.size(), window_base_, 0) == 0) return true;
        window_.clear();
        return false;
    }
    const NbdLibrary& lib_;
    nbd_handle* nbd_;
    std::vector<uint8_t> window_;
    uint64_t window_base_ = 0;
    uint64_t size_;
    bool read_only_;
    uint64_t device_, inode_;
};

std::string nbd_error(const NbdLibrary& lib) {
    const char* text = lib.get_error();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

std::unique_ptr<Drive> open_nbd_disc(const std::string& path, const std::string& format,
                                     bool read_only, std::string& error) {
    if (!on_path(server)) {
        error = path + " needs qemu-nbd, which is not installed (Debian package qemu-utils)";
        return nullptr;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not an image file";
        return nullptr;
    }
    if (!read_only && ::access(path.c_str(), W_OK) != 0) read_only = true;
    std::vector<std::string> words = {server, "-f", format, "--cache=writeback"};
    if (read_only) words.push_back("--read-only");
    words.insert(words.end(), {"--", path});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::string load_error;
    const NbdLibrary* lib = nbd_library(load_error);
    if (lib == nullptr) {
        error = path + " cannot be opened: " + load_error;
        return nullptr;
    }
    nbd_handle* nbd = lib->create();
    if (nbd == nullptr) {
        error = "cannot start libnbd: " + nbd_error(*lib);
        return nullptr;
    }
    int64_t size = -1;
    if (lib->connect_systemd_socket_activation(nbd, argv.data()) != 0 ||
        (size = lib->get_size(nbd)) < 0) {
        error = path + " cannot be served as " + format + ": " + nbd_error(*lib);
        lib->close(nbd);
        return nullptr;
    }
    if (size == 0) {
        error = path + " holds an empty disc";
        lib->close(nbd);
        return nullptr;
    }
    return std::make_unique<NbdDisc>(*lib, nbd, static_cast<uint64_t>(size), read_only, st);
}

}  // namespace pc
