// A disc image served by qemu-nbd, which libnbd starts as its child on a
// socket of its own (no kernel nbd device, no socket path). Every confirmed
// write is flushed before it succeeds; closing the handle ends the server.
// Reads come through one aligned window of the disc, fetched whole, since a
// round trip per sector would make a whole-disc search crawl; qemu-nbd holds
// the image's lock, so only our own writes change it, and they go through.
#include "pc/nbd_disc.h"

#include <libnbd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    NbdDisc(nbd_handle* nbd, uint64_t size, bool read_only, const struct stat& st)
        : nbd_(nbd), size_(size), read_only_(read_only), device_(st.st_dev), inode_(st.st_ino) {}
    ~NbdDisc() override {
        nbd_shutdown(nbd_, 0);
        nbd_close(nbd_);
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
                return nbd_pread(nbd_, out + done, length - done, at, 0) == 0 ? status_ok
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
        if (length > 0 && nbd_pwrite(nbd_, buffer, length, offset, 0) != 0)
            return status_write_fault;
        return nbd_flush(nbd_, 0) == 0 ? status_ok : status_write_fault;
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
        if (nbd_pread(nbd_, window_.data(), window_.size(), window_base_, 0) == 0) return true;
        window_.clear();
        return false;
    }
    nbd_handle* nbd_;
    std::vector<uint8_t> window_;
    uint64_t window_base_ = 0;
    uint64_t size_;
    bool read_only_;
    uint64_t device_, inode_;
};

std::string nbd_error() {
    const char* text = nbd_get_error();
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

    nbd_handle* nbd = nbd_create();
    if (nbd == nullptr) {
        error = "cannot start libnbd: " + nbd_error();
        return nullptr;
    }
    int64_t size = -1;
    if (nbd_connect_systemd_socket_activation(nbd, argv.data()) != 0 ||
        (size = nbd_get_size(nbd)) < 0) {
        error = path + " cannot be served as " + format + ": " + nbd_error();
        nbd_close(nbd);
        return nullptr;
    }
    if (size == 0) {
        error = path + " holds an empty disc";
        nbd_close(nbd);
        return nullptr;
    }
    return std::make_unique<NbdDisc>(nbd, static_cast<uint64_t>(size), read_only, st);
}

}  // namespace pc
