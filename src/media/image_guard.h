// Guards around a mapped image: the advisory lock that keeps a second writer
// away, and the checks before each write that the path still names the file
// that was opened and that the write lies inside it. Owns the locks this
// process holds; reads the file system's view of the image, never its bytes.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace pc {

// What a drive remembers of the file it opened.
struct ImageIdentity {
    std::string path;
    uint64_t device = 0, inode = 0;
    bool regular_file = false;
};

ImageIdentity identity_of(const std::string& path, const struct stat& st);

// Takes the lock on an opened image: exclusive for writing, shared for
// reading, never waiting. Mappings of one file within this process share
// one lock. False with `error` saying why when another program holds it.
bool lock_image(int fd, const ImageIdentity& image, bool for_writing, std::string& error);
// Gives back what lock_image took (once the last mapping of it is gone).
void unlock_image(const ImageIdentity& image);

// Before a write of the bytes up to `end` of the file open on `fd`: 0 when
// it may go ahead; status_write_protected when the path names another file
// now (deleted or replaced), status_sector_not_found when the file has
// shrunk below `end`.
uint8_t check_before_write(int fd, const ImageIdentity& image, uint64_t end);
// Why check_before_write refused (empty when it has not since the last
// forget_image_write_refusal, which each sector write starts with).
const std::string& image_write_refusal();
void forget_image_write_refusal();

// A file as one version of it: a container is rewritten whole at each
// commit, so any other change of its file (replaced, deleted, truncated,
// written by another program) makes our copy of it stale.
struct FileVersion {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileVersion&) const = default;
};
FileVersion version_of(const struct stat& st);
// 0 when `path` still names that version of the file, else
// status_write_protected.
uint8_t check_version(const std::string& path, const FileVersion& version);

}  // namespace pc
