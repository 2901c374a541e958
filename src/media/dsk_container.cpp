// A floppy container served from its decoded copy: a reader process decodes
// the whole container once (media/dsk_reader), and every read comes from that
// copy. A write is a commit of a new container: it is made beside the old
// one from a copy of its bytes by a reader process, checked by decoding it
// again, made durable and renamed over the old one, so that the file holds
// either the old disc or the new one whatever happens on the way. The DOS
// route numbers the sectors of each track from the first ID of the disc's
// geometry.
#include "media/dsk_container.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/container_layout.h"
#include "media/dsk_reader.h"
#include "media/file_io.h"
#include "media/image_guard.h"
#include "media/reader_process.h"
#include "media/sealed_copy.h"

namespace pc {

namespace {

// The formats that open with a signature of their own, and where it stands.
// The others (raw and its orders, simh, myz80, jv3 ...) take any file and so
// are chosen only by name. libdsk's own probe is not used: it reads a flat
// file whole into memory, and some of its drivers keep that on refusal.
struct Signature {
    const char* driver;
    size_t offset;
    const char* magic;
    size_t length;
};
constexpr Signature signatures[] = {
    {"imd", 0, "IMD ", 4},
    {"edsk", 0, "EXTENDED CPC DSK File", 21},
    {"dsk", 0, "MV - CPC", 8},
    {"tele", 0, "TD\0", 3},
    {"tele", 0, "td\0", 3},  // with advanced compression
    {"copyqm", 0, "CQ\x14", 3},
    {"ldbs", 0, "LBS\x01", 4},
    {"qrst", 0, "QRST", 4},
    {"ydsk", 0, "<CPM_Disk>", 10},
    {"apridisk", 0, "ACT Apricot disk image\x1A\x04", 24},
    {"sap", 1, "SYSTEME D'ARCHIVAGE PUKALL", 26},
};
constexpr unsigned most_heads = 2;
constexpr size_t largest_sector = 8192;  // on the DOS route
const ReaderLimits reader_limits{};

// A file's bytes, up to `most`; false when it cannot be read or is larger.
bool read_bytes(int fd, std::vector<uint8_t>& bytes, size_t most) {
    bytes.clear();
    // Room for the file as it stands, allocated once (the end is still read
    // to, should it have grown).
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(std::min(static_cast<size_t>(st.st_size), most) + 1);
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (bytes.size() + static_cast<size_t>(n) > most) return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

bool sync_fd(int fd) {
    int result;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The new container is made under this name beside the old one; a commit
// cut short by a kill leaves it, and the next writer of the file (who holds
// its lock) clears it.
std::string new_container_path(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder_of(path) + "/." + base + ".morvane-new";
}

bool is_marked(const DecodedSector& s) {
    return s.status != status_ok || s.deleted;
}

class DskContainer : public Drive {
  public:
    // `decoded`: the reader's answer, already indexed in `index`, whose
    // sectors may stand in `container`, the container's bytes.
    DskContainer(std::vector<uint8_t> decoded, DiscIndex index, SealedCopy container,
                 std::string path, bool read_only, const struct stat& st, ImageIdentity image)
        : path_(std::move(path)), version_(version_of(st)), image_(std::move(image)) {
        // A writable file that libdsk still refuses to write holds a format
        // it can only read.
        format_read_only_ = index.format_read_only && ::access(path_.c_str(), W_OK) == 0;
        read_only_ = read_only || index.format_read_only;
        take(std::move(decoded), std::move(index), std::move(container));
    }
    ~DskContainer() override { unlock_image(image_); }
    DskContainer(const DskContainer&) = delete;
    DskContainer& operator=(const DskContainer&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }
    bool same_file(uint64_t device, uint64_t inode) const override {
        return device == version_.device && inode == version_.inode;
    }
    bool keeps_sector_ids() const override { return true; }
    const char* read_only_format() const override {
        return format_read_only_ ? index_.description.c_str() : nullptr;
    }

    bool first_track_geometry(TrackGeometry& g) override {
        const IndexedTrack* first = track(0, 0);
        if (first == nullptr) return false;
        // The run of IDs from the lowest to the highest, so that a missing
        // sector within it is reported as the disc would report it.
        auto [lowest, highest] =
            std::minmax_element(first->sectors.begin(), first->sectors.end(),
                                [](const IndexedSector& a, const IndexedSector& b) {
                                    return a.fields.id < b.fields.id;
                                });
        g = {static_cast<uint16_t>(heads_), static_cast<uint16_t>(tracks_),
             static_cast<uint16_t>(lowest->fields.size), static_cast<uint16_t>(lowest->fields.id),
             static_cast<uint16_t>(highest->fields.id - lowest->fields.id + 1)};
        return true;
    }

    uint8_t transfer_sector(bool writing, const SectorAddress& at, uint8_t* buffer) override {
        if (writing && read_only_) return status_write_protected;
        const IndexedSector* s =
            sector(at.track, at.head, at.sector_id, size_t{128} << at.size_code);
        if (s == nullptr) return status_sector_not_found;
        if (!writing) {
            uint8_t status = read_sector(*s, buffer, 0, s->fields.size);
            return status == status_ok && s->fields.deleted ? status_deleted_data : status;
        }
        SectorChange change{at.track, at.head, s->fields};
        change.sector.data.assign(buffer, buffer + s->fields.size);
        return commit({change});
    }

    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        return logical_transfer(offset, static_cast<uint8_t*>(buffer), length, nullptr);
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        if (read_only_) return status_write_protected;
        std::vector<SectorChange> changes;
        uint8_t status = logical_transfer(offset, static_cast<uint8_t*>(const_cast<void*>(buffer)),
                                          length, &changes);
        return status == status_ok ? commit(changes) : status;
    }

  private:
    const IndexedTrack* track(unsigned cylinder, unsigned head) const {
        if (cylinder >= track_at_.size() / most_heads || head >= most_heads) return nullptr;
        int i = track_at_[cylinder * most_heads + head];
        return i < 0 ? nullptr : &index_.tracks[static_cast<size_t>(i)];
    }

    // A sector by its ID; one whose ID is missing, or whose size differs
    // from the one asked for, is not found.
    const IndexedSector* sector(unsigned cylinder, unsigned head, unsigned id, size_t bytes) const {
        const IndexedTrack* t = track(cylinder, head);
        if (t == nullptr) return nullptr;
        for (const IndexedSector& s : t->sectors)
            if (s.fields.id == id) return s.fields.size == bytes ? &s : nullptr;
        return nullptr;
    }

    // `length` bytes of a sector's data from byte `within`, as a drive
    // delivers them: a CRC error comes with the data. A deleted-data mark is
    // told only by sector ID (above): a DOS driver reads such a sector as
    // any other, as the PC's BIOS does.
    uint8_t read_sector(const IndexedSector& s, uint8_t* buffer, size_t within,
                        size_t length) const {
        if (s.data_size != s.fields.size)
            return s.fields.status != status_ok ? s.fields.status : status_sector_not_found;
        const uint8_t* data = s.in_container ? container_.data() : decoded_.data();
        std::memcpy(buffer, data + s.data_at + within, length);
        return s.fields.status;
    }

    // The DOS route: bytes of the disc as its geometry numbers the sectors.
    // A read copies into `bytes`; a write (`changes` given) collects each
    // sector it touches with its new data. A CRC error is reported once the
    // whole run has been delivered.
    uint8_t logical_transfer(uint64_t offset, uint8_t* bytes, size_t length,
                             std::vector<SectorChange>* changes) {
        if (offset > size_ || length > size_ - offset) return status_sector_not_found;
        uint8_t result = status_ok;
        for (size_t done = 0; done < length;) {
            uint64_t at = offset + done;
            auto within = static_cast<size_t>(at % sector_size_);
            size_t part = std::min(length - done, sector_size_ - within);
            uint64_t logical = at / sector_size_, on_track = logical / sectors_;
            auto cylinder = static_cast<unsigned>(on_track / heads_);
            auto head = static_cast<unsigned>(on_track % heads_);
            auto id = static_cast<unsigned>(first_id_ + logical % sectors_);
            const IndexedSector* s = sector(cylinder, head, id, sector_size_);
            if (s == nullptr) return status_sector_not_found;
            if (changes == nullptr) {
                uint8_t status = read_sector(*s, bytes + done, within, part);
                if (status != status_ok && status != status_crc_error) return status;
                if (status != status_ok) result = status;
            } else {
                SectorChange change{cylinder, head, s->fields};
                change.sector.data.resize(sector_size_);
                uint8_t status = read_sector(*s, change.sector.data.data(), 0, sector_size_);
                if (status != status_ok && status != status_crc_error) return status;
                std::memcpy(change.sector.data.data() + within, bytes + done, part);
                changes->push_back(std::move(change));
            }
            done += part;
        }
        return result;
    }

    // Takes a decoded disc and its index as the drive's contents and finds
    // the geometry that numbers the DOS route from what its tracks hold.
    void take(std::vector<uint8_t> decoded, DiscIndex index, SealedCopy container) {
        decoded_ = std::move(decoded);
        container_ = std::move(container);
        index_ = std::move(index);
        track_at_.fill(-1);
        for (size_t i = 0; i < index_.tracks.size(); ++i) {
            const IndexedTrack& t = index_.tracks[i];
            if (t.cylinder * most_heads + t.head < track_at_.size())
                track_at_[t.cylinder * most_heads + t.head] = static_cast<int>(i);
        }
        heads_ = track(0, 1) == nullptr ? 1 : 2;
        tracks_ = 1;  // up to the last track that holds sectors, past unformatted ones
        for (const IndexedTrack& t : index_.tracks)
            if (t.head == 0) tracks_ = std::max(tracks_, t.cylinder + 1);
        TrackGeometry first{};
        size_ = 0;
        if (!first_track_geometry(first)) return;
        sector_size_ = first.sector_size;
        first_id_ = first.first_sector;
        sectors_ = first.sectors;
        if (sector_size_ == 0 || sector_size_ > largest_sector) return;
        size_ = uint64_t{tracks_} * heads_ * sectors_ * sector_size_;
    }

    // What the disc holds once `changes` are written: each written sector
    // with its new data, a good CRC and a normal mark.
    DecodedDisc with_changes(const std::vector<SectorChange>& changes) const {
        DecodedDisc after;
        decode_disc(decoded_.data(), decoded_.size(), after, container_.data(), container_.size());
        for (const SectorChange& c : changes) {
            for (DecodedTrack& t : after.tracks) {
                if (t.cylinder != c.cylinder || t.head != c.head) continue;
                for (DecodedSector& s : t.sectors) {
                    if (s.id != c.sector.id) continue;
                    s.data = c.sector.data;
                    s.status = status_ok;
                    s.deleted = false;
                }
            }
        }
        return after;
    }

    // The new container as the reader process left it, compared with what
    // it should hold: status_ok, or why the commit must not go ahead.
    // `answer`: the new container as the reader decoded it, `index` its index.
    uint8_t check_new(const std::string& new_path, const std::vector<SectorChange>& changes,
                      std::vector<uint8_t>& answer, DiscIndex& index) const {
        const std::string driver = index_.driver;
        std::string failure;
        DecodedDisc result;
        bool rewritten = run_in_reader(
            [&](std::vector<uint8_t>& out) {
                DecodedDisc disc;
                if (!rewrite_container(new_path, driver, changes, disc)) return false;
                out = encode_disc(disc);
                return true;
            },
            reader_limits, answer, failure);
        if (!rewritten || !decode_disc(answer.data(), answer.size(), result) ||
            !index_disc(answer.data(), answer.size(), 0, index))
            return status_write_fault;
        DecodedDisc expected = with_changes(changes);
        if (result == expected) return status_ok;
        // Only the marks of the written sectors differ: the format keeps them
        // whatever is written, and a sector cannot be written as a drive would.
        bool marks_kept = false;
        for (size_t i = 0; i < expected.tracks.size() && i < result.tracks.size(); ++i) {
            auto& want = expected.tracks[i].sectors;
            const auto& got = result.tracks[i].sectors;
            for (size_t j = 0; j < want.size() && j < got.size(); ++j) {
                if (want[j] == got[j] || !is_marked(got[j])) continue;
                want[j].status = got[j].status;
                want[j].deleted = got[j].deleted;
                marks_kept = true;
            }
        }
        return marks_kept && result == expected ? status_write_protected : status_write_fault;
    }

    // A copy of the container's bytes under the new container's name, with
    // the old one's mode and owner. False when it cannot be made whole.
    bool copy_to(const std::string& new_path) const {
        ::unlink(new_path.c_str());
        int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0) return false;
        struct stat st;
        std::vector<uint8_t> bytes;
        bool ok = ::fstat(in, &st) == 0 && version_of(st) == version_ &&
                  read_bytes(in, bytes, largest_container_file);
        ::close(in);
        if (!ok) return false;
        int out =
            ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0) return false;
        ok = write_whole(out, bytes) && ::fchmod(out, st.st_mode & 07777) == 0;
        // The owner is kept where we may set it (EPERM: a group we are not in).
        if (ok && ::fchown(out, st.st_uid, st.st_gid) != 0 && errno != EPERM) ok = false;
        return ::close(out) == 0 && ok;
    }

    // Puts the checked new container in the old one's place: durable first,
    // then locked (so that the file named by the path is never unlocked),
    // renamed over the old one, and the folder made durable. Once renamed,
    // `decoded` (indexed in `index`) is the drive's contents.
    uint8_t replace_with(const std::string& new_path, std::vector<uint8_t>& decoded,
                         DiscIndex& index) {
        int fd = ::open(new_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return status_write_fault;
        struct stat st;
        std::string error;
        ImageIdentity replacement;
        bool ready = ::fstat(fd, &st) == 0 && sync_fd(fd);
        if (ready) replacement = identity_of(path_, st);
        if (ready && !lock_image(fd, replacement, true, error)) ready = false;
        ::close(fd);
        if (!ready) return status_write_fault;
        uint8_t status = check_version(path_, version_);
        if (status == status_ok && ::rename(new_path.c_str(), path_.c_str()) != 0)
            status = status_write_fault;
        if (status != status_ok) {
            unlock_image(replacement);
            return status;
        }
        unlock_image(image_);
        image_ = replacement;
        version_ = version_of(st);
        take(std::move(decoded), std::move(index), {});
        int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool durable = folder >= 0 && sync_fd(folder);
        if (folder >= 0) ::close(folder);
        return durable ? status_ok : status_write_fault;
    }

    // One confirmed write: the whole container made anew and put in place
    // of the old one, which stays untouched if anything fails on the way.
    uint8_t commit(const std::vector<SectorChange>& changes) {
        if (check_version(path_, version_) != status_ok) return status_write_protected;
        const std::string new_path = new_container_path(path_);
        std::vector<uint8_t> decoded;
        DiscIndex index;
        uint8_t status =
            copy_to(new_path) ? check_new(new_path, changes, decoded, index) : status_write_fault;
        if (status == status_ok) status = replace_with(new_path, decoded, index);
        ::unlink(new_path.c_str());
        return status;
    }

    std::string path_;
    FileVersion version_;
    ImageIdentity image_;
    bool read_only_ = false, format_read_only_ = false;
    // The reader's answer and the container's bytes: every read is served
    // from them.
    std::vector<uint8_t> decoded_;
    SealedCopy container_;
    DiscIndex index_;
    std::array<int, 256 * most_heads> track_at_{};
    unsigned heads_ = 1, tracks_ = 1, first_id_ = 1, sectors_ = 1;
    size_t sector_size_ = 512;
    uint64_t size_ = 0;
};

// Decodes the container's copy in a reader process, which inherits it and
// its walked layout. False with `why` saying why not: libdsk's refusal, or
// how the reader failed.
bool decode_in_reader(const SealedCopy& copy, const std::vector<LaidOutSector>& layout,
                      const std::string& type, std::vector<uint8_t>& answer, DiscIndex& index,
                      std::string& why) {
    std::string failure;
    bool answered = run_in_reader(
        [&](std::vector<uint8_t>& out) {
            std::string refusal;
            // The last byte tells a decoded disc (1) from libdsk's refusal (0).
            if (!encode_whole_container(copy, layout, type, out, refusal)) {
                out.assign(refusal.begin(), refusal.end());
                out.push_back(0);
                return true;
            }
            out.push_back(1);
            return true;
        },
        reader_limits, answer, failure, copy.fd());
    if (!answered) {
        why = " (its reader failed: " + failure + ")";
        return false;
    }
    if (!answer.empty() && answer.back() == 0) {
        why = ": " + std::string(answer.begin(), answer.end() - 1);
        return false;
    }
    if (answer.empty() || !index_disc(answer.data(), answer.size() - 1, copy.size(), index)) {
        why = " (its reader failed: a garbled answer)";
        return false;
    }
    answer.pop_back();
    return true;
}

}  // namespace

const char* dsk_container_type(const uint8_t* first, size_t length) {
    for (const Signature& sig : signatures)
        if (sig.offset + sig.length <= length &&
            std::memcmp(first + sig.offset, sig.magic, sig.length) == 0)
            return sig.driver;
    return nullptr;
}

std::unique_ptr<Drive> open_dsk_container(const std::string& given, const std::string& type,
                                          bool read_only, std::string& error) {
    // A commit renames a new file over the old one: over the file a link
    // points to, never over the link.
    char resolved[PATH_MAX];
    const std::string path = ::realpath(given.c_str(), resolved) != nullptr ? resolved : given;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = "cannot open " + given + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // libdsk opens the file itself, in the reader; the lock is taken on a
    // descriptor of our own, so that a second writer is kept away as from a
    // flat image.
    const ImageIdentity image = identity_of(path, st);
    SealedCopy copy;
    const bool locked = lock_image(fd, image, !read_only, error);
    const bool whole = locked && copy.copy_file(fd, largest_container_file);
    ::close(fd);
    if (!locked) {
        error = given + " " + error;
        return nullptr;
    }
    std::vector<LaidOutSector> layout;
    std::string why =
        whole ? walk_layout(type, copy.data(), copy.size(), layout) : "it cannot be read whole";
    if (!why.empty()) why = " (" + why + ")";
    std::vector<uint8_t> decoded;
    DiscIndex index;
    if (why.empty() && decode_in_reader(copy, layout, type, decoded, index, why)) {
        if (!read_only) ::unlink(new_container_path(path).c_str());
        return std::make_unique<DskContainer>(std::move(decoded), std::move(index), std::move(copy),
                                              path, read_only, st, image);
    }
    unlock_image(image);
    error = given + " cannot be read as a " + type + " container" + why;
    return nullptr;
}

}  // namespace pc
