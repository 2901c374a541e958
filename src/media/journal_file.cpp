// The journal's host files: one append-only file per image, created with
// its folder on first use, each record made durable with fdatasync.
#include "media/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/file_io.h"

namespace pc {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

constexpr size_t longest_name_kept = 200;

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// FNV-1a, enough to keep images of the same name apart.
uint32_t short_hash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

bool sync_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// mkdir -p with mode 0700 for the folders it makes. The journal's own folder
// must be the user's and closed to other writers, or another user could put
// a link or a file of theirs where the journal goes.
bool make_folders(const std::string& folder, std::string& error) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = system_error("cannot make the journal folder");
            return false;
        }
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the journal folder is not a folder";
    } else if (st.st_uid != ::geteuid()) {
        error = "the journal folder belongs to another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = "the journal folder is writable by others";
    } else {
        return true;
    }
    return false;
}

// Opens the journal itself, never through a link and never waiting on a
// FIFO or a device: anything but a regular file is refused.
int open_journal(const std::string& journal, int flags, std::string& error) {
    const int fd = ::open(journal.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0) {
        const int open_error = errno;
        if (::lstat(journal.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            error = "the journal is a symbolic link";
        } else if (::lstat(journal.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = "the journal is not a regular file";  // a FIFO without a reader
        } else {
            errno = open_error;
            error = system_error("cannot open the journal");
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the journal is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// One writer at a time (two editors, or the editor and morvane-undo), so
// that records never interleave; the lock goes with the descriptor.
bool lock_whole_file(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes, bool durable) {
    if (!write_whole(fd, bytes)) return false;
    while (durable && ::fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::string journal_directory() {
    std::string chosen = environment("MORVANE_JOURNAL");
    if (chosen == "off") return "";
    if (!chosen.empty()) return chosen;
    std::string state = environment("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is no state folder: the default is used instead.
    if (state.empty() || state[0] != '/') state = environment("HOME") + "/.local/state";
    return state + "/morvane";
}

std::string canonical_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::string journal_path(const std::string& directory, const std::string& path) {
    std::string canonical = canonical_path(path);
    std::string name = canonical.substr(canonical.find_last_of('/') + 1);
    // A file name holds 255 bytes: a long image name is cut (at a character
    // boundary) and the hash after it keeps the journals apart.
    if (name.size() > longest_name_kept) {
        size_t cut = longest_name_kept;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", short_hash(canonical));
    return directory + "/" + name + "-" + hash + ".journal";
}

bool append_journal_record(const std::string& journal, const JournalRecord& record,
                           std::string& error, bool durable) {
    std::string folder = journal.substr(0, journal.find_last_of('/'));
    if (!make_folders(folder, error)) return false;
    struct stat st;
    const bool created = ::lstat(journal.c_str(), &st) != 0;
    const int fd = open_journal(journal, O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0) return false;
    bool ok = lock_whole_file(fd) && write_all(fd, encode_journal_record(record), durable);
    if (!ok) error = system_error("cannot write the journal");
    ::close(fd);
    // A new file's name must be durable too, or the record could vanish with it.
    if (ok && created && !sync_folder(folder)) {
        error = system_error("cannot sync the journal folder");
        ok = false;
    }
    return ok;
}

bool holds_journal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::vector<uint8_t> head(1 << 16);
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head.data(), head.size());
    ::close(fd);
    return n > 0 && !scan_journal(head.data(), static_cast<size_t>(n)).records.empty();
}

bool read_journal(const std::string& journal, JournalScan& scan, std::string& error) {
    scan = {};
    struct stat st;
    if (::lstat(journal.c_str(), &st) != 0 && errno == ENOENT) return true;
    const int fd = open_journal(journal, O_RDONLY, error);
    if (fd < 0) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = system_error("cannot read the journal");
            ::close(fd);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    scan = scan_journal(bytes.data(), bytes.size());
    return true;
}

}  // namespace pc
