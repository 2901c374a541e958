// A disc image served by qemu-nbd, started as our child on a socket of its
// own (no kernel nbd device, no socket path; see media/nbd_server), with libnbd
// talking to it. Every confirmed write is flushed before it succeeds, and
// only while the path still names the file that was opened; closing the
// handle ends the server.
// Reads come through one aligned window of the disc, fetched whole, since a
// round trip per sector would make a whole-disc search crawl; qemu-nbd holds
// the image's lock, so only our own writes change it, and they go through.
#include "media/nbd_disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "media/nbd_library.h"
#include "media/nbd_server.h"
#include "state/little_endian.h"

namespace pc {

namespace {

constexpr const char server[] = "qemu-nbd";
constexpr uint64_t window_size = 1 << 20;

// VMDK subformats qemu reads but cannot write in place: the createType of
// the disc's descriptor and the name the drive prompt gives them.
struct ReadOnlyType {
    const char* create_type;
    const char* name;
};
constexpr ReadOnlyType vmdk_read_only_types[] = {{"streamOptimized", "streamOptimized VMDK"},
                                                 {"seSparse", "seSparse VMDK"}};
constexpr size_t vmdk_header_size = 512;
constexpr size_t vmdk_largest_descriptor = 64 * 1024;

// `program` in the first of the PATH folders that holds it as an executable
// file; "" when none does.
std::string find_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string file = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return file;
        start = end + 1;
    }
    return "";
}

std::string read_at(std::ifstream& in, uint64_t offset, size_t length) {
    std::string bytes(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    in.clear();
    return bytes;
}

// The descriptor text of a VMDK: the file itself, or the one a sparse
// extent's header points to.
std::string vmdk_descriptor(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string header = read_at(in, 0, vmdk_header_size);
    if (header.compare(0, 4, "KDMV") != 0 || header.size() < 44) return header;
    const auto* h = reinterpret_cast<const uint8_t*>(header.data());
    uint64_t sector = le32(h + 28) | uint64_t{le32(h + 32)} << 32;
    uint64_t sectors = le32(h + 36) | uint64_t{le32(h + 40)} << 32;
    size_t length = static_cast<size_t>(std::min<uint64_t>(sectors * 512, vmdk_largest_descriptor));
    return read_at(in, sector * 512, length);
}

// The name of a subformat qemu-nbd cannot write, or nullptr.
const char* read_only_subformat(const std::string& path, const std::string& format) {
    if (format != "vmdk") return nullptr;
    std::string descriptor = vmdk_descriptor(path);
    for (const ReadOnlyType& type : vmdk_read_only_types) {
        std::string named = std::string("createType=\"") + type.create_type + "\"";
        if (descriptor.find(named) != std::string::npos) return type.name;
    }
    return nullptr;
}

class NbdDisc : public Drive {
  public:
    // `server_read_only`: the server was started read-only.
    NbdDisc(const NbdLibrary& nbd_library, nbd_handle* nbd, std::unique_ptr<NbdServer> server,
            bool server_read_only, uint64_t size, bool read_only, const std::string& path,
            const struct stat& st)
        : lib_(nbd_library),
          nbd_(nbd),
          server_(std::move(server)),
          server_read_only_(server_read_only),
          size_(size),
          read_only_(read_only),
          path_(path),
          device_(st.st_dev),
          inode_(st.st_ino) {}
    ~NbdDisc() override {
        // A server that opened the image read-only has nothing to write
        // back: it is ended at once rather than told to go and waited for
        // through its own teardown.
        if (server_read_only_)
            server_->end_now();
        else
            lib_.shutdown(nbd_, 0);
        lib_.close(nbd_);
        server_->stop();
    }
    NbdDisc(const NbdDisc&) = delete;
    NbdDisc& operator=(const NbdDisc&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }
    const char* read_only_format() const override { return read_only_format_; }
    void set_read_only_format(const char* format) { read_only_format_ = format; }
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
        failure_.clear();
        if (read_only_ || !still_the_file()) return status_write_protected;
        if (!inside(offset, length)) return status_sector_not_found;
        window_.clear();  // whatever happens next, the window is read afresh
        const uint64_t said_before = server_->output_size();
        if ((length > 0 && lib_.pwrite(nbd_, buffer, length, offset, 0) != 0) ||
            lib_.flush(nbd_, 0) != 0) {
            failure_ = failure_reason(said_before);
            return status_write_fault;
        }
        return status_ok;
    }
    std::string write_failure_reason() const override { return failure_; }

  private:
    bool inside(uint64_t offset, size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    // qemu-nbd keeps the file it opened: one deleted or replaced under us
    // must not take writes that nobody will ever see.
    bool still_the_file() const {
        struct stat named;
        return ::stat(path_.c_str(), &named) == 0 && named.st_dev == device_ &&
               named.st_ino == inode_;
    }
    // What the server said about the failure, else the end of libnbd's
    // message ("nbd_pwrite: write: command failed: No space left on device").
    std::string failure_reason(uint64_t said_before) const {
        std::string said = server_->first_message(said_before);
        if (!said.empty()) return said;
        const char* text = lib_.get_error();
        std::string message = text != nullptr ? text : "";
        size_t last = message.rfind(": ");
        return last == std::string::npos ? message : message.substr(last + 2);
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
    std::unique_ptr<NbdServer> server_;
    bool server_read_only_;
    std::vector<uint8_t> window_;
    uint64_t window_base_ = 0;
    uint64_t size_;
    bool read_only_;
    const char* read_only_format_ = nullptr;
    std::string path_;
    uint64_t device_, inode_;
    std::string failure_;  // why the last write failed
};

std::string nbd_error(const NbdLibrary& lib) {
    const char* text = lib.get_error();
    return text != nullptr ? text : "unknown error";
}

// Why the server failed: its own first line, else libnbd's message.
std::string failure_reason(const NbdLibrary& lib, const NbdServer& server) {
    std::string said = server.first_message();
    return said.empty() ? nbd_error(lib) : said;
}

}  // namespace

std::unique_ptr<Drive> open_nbd_disc(const std::string& path, const std::string& format,
                                     bool read_only, std::string& error) {
    const std::string program = find_on_path(server);
    if (program.empty()) {
        error = path + " needs qemu-nbd, which is not installed (Debian package qemu-utils)";
        return nullptr;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not an image file";
        return nullptr;
    }
    const char* read_only_format = read_only_subformat(path, format);
    if (read_only_format != nullptr || ::access(path.c_str(), W_OK) != 0) read_only = true;
    std::vector<std::string> arguments = {"-f", format, "--cache=writeback"};
    if (read_only) arguments.push_back("--read-only");
    arguments.insert(arguments.end(), {"--", path});

    // The server starts first: its own start-up runs while libnbd loads.
    auto nbd_server = std::make_unique<NbdServer>();
    int socket = nbd_server->start(program, arguments, error);
    if (socket < 0) {
        error = path + " cannot be served as " + format + ": " + error;
        return nullptr;
    }
    std::string load_error;
    const NbdLibrary* lib = nbd_library(load_error);
    if (lib == nullptr) {
        ::close(socket);
        error = path + " cannot be opened: " + load_error;
        return nullptr;
    }
    nbd_handle* nbd = lib->create();
    if (nbd == nullptr) {
        ::close(socket);
        error = "cannot start libnbd: " + nbd_error(*lib);
        return nullptr;
    }
    int64_t size = -1;
    if (lib->connect_socket(nbd, socket) != 0 || (size = lib->get_size(nbd)) < 0) {
        error = path + " cannot be served as " + format + ": " + failure_reason(*lib, *nbd_server);
        lib->close(nbd);
        return nullptr;
    }
    if (size == 0) {
        error = path + " holds an empty disc";
        lib->close(nbd);
        return nullptr;
    }
    const bool server_read_only = read_only;
    if (lib->is_read_only(nbd) == 1) read_only = true;
    auto disc = std::make_unique<NbdDisc>(*lib, nbd, std::move(nbd_server), server_read_only,
                                          static_cast<uint64_t>(size), read_only, path, st);
    if (read_only_format != nullptr) disc->set_read_only_format(read_only_format);
    return disc;
}

}  // namespace pc
