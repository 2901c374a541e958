// A floppy container through libdsk. Each track's sector IDs come from
// dsk_ptrackids, trying the recording mode that answers (FM or MFM); the DOS
// route numbers the sectors of each track from the first ID of the disc's
// geometry. libdsk keeps every change in memory until dsk_close, so a write
// closes and reopens the container and syncs the file before it succeeds.
#include "pc/dsk_container.h"

#include <sys/stat.h>
#include <unistd.h>

// libdsk.h uses size_t without including its header.
#include <stddef.h>
// clang-format off
#include <libdsk.h>
// clang-format on

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/image_guard.h"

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
constexpr unsigned highest_track = 255;
constexpr unsigned most_heads = 2;
constexpr size_t largest_sector = 8192;

void report_nothing(const char*) {}
void end_nothing() {}

// libdsk reports progress on the console unless told otherwise, and the
// console is the editor's screen.
void silence_libdsk() {
    dsk_reportfunc_set(report_nothing, end_nothing);
}

uint8_t status_of(dsk_err_t error) {
    switch (error) {
        case DSK_ERR_OK:
            return status_ok;
        case DSK_ERR_DATAERR:
            return status_crc_error;
        case DSK_ERR_NOADDR:
        case DSK_ERR_NODATA:
        case DSK_ERR_BADPARM:
            return status_sector_not_found;
        case DSK_ERR_RDONLY:
            return status_write_protected;
        case DSK_ERR_NOTRDY:
            return status_time_out;
        default:
            return status_controller_failure;
    }
}

int other_mode(int fm) {
    return (fm & ~RECMODE_MASK) | ((fm & RECMODE_MASK) == RECMODE_FM ? RECMODE_MFM : RECMODE_FM);
}

// How a track was recorded: formats that keep it (IMD) read a sector only
// with the matching recording mode and data rate.
struct Recording {
    int fm;
    dsk_rate_t rate;
};
constexpr Recording recordings[] = {
    {RECMODE_MFM, RATE_HD}, {RECMODE_MFM, RATE_DD}, {RECMODE_MFM, RATE_SD}, {RECMODE_MFM, RATE_ED},
    {RECMODE_FM, RATE_HD},  {RECMODE_FM, RATE_DD},  {RECMODE_FM, RATE_SD},  {RECMODE_FM, RATE_ED},
};

// The sector IDs of one track and the recording that reads them.
struct Track {
    bool loaded = false;
    Recording recording{RECMODE_MFM, RATE_HD};
    std::vector<DSK_FORMAT> ids;
};

class DskContainer : public Drive {
  public:
    DskContainer(DSK_PDRIVER dsk, std::string path, std::string type, bool read_only,
                 const struct stat& st, ImageIdentity image)
        : dsk_(dsk),
          path_(std::move(path)),
          type_(std::move(type)),
          device_(st.st_dev),
          inode_(st.st_ino),
          image_(std::move(image)) {
        find_geometry();
        unsigned char drive_status = 0;
        dsk_drive_status(dsk_, &geometry_, 0, &drive_status);
        // A writable file that libdsk still refuses to write holds a format
        // it can only read.
        format_read_only_ = (drive_status & DSK_ST3_RO) && ::access(path_.c_str(), W_OK) == 0;
        read_only_ = read_only || (drive_status & DSK_ST3_RO);
    }
    ~DskContainer() override {
        if (dsk_ != nullptr) dsk_close(&dsk_);
        unlock_image(image_);
    }
    DskContainer(const DskContainer&) = delete;
    DskContainer& operator=(const DskContainer&) = delete;

    uint64_t size() const override { return size_; }
    bool read_only() const override { return read_only_; }
    bool same_file(uint64_t device, uint64_t inode) const override {
        return device == device_ && inode == inode_;
    }
    bool keeps_sector_ids() const override { return true; }
    const char* read_only_format() const override {
        return format_read_only_ ? dsk_drvdesc(dsk_) : nullptr;
    }

    bool first_track_geometry(TrackGeometry& g) override {
        const Track& first = track(0, 0);
        if (first.ids.empty()) return false;
        // The run of IDs from the lowest to the highest, so that a missing
        // sector within it is reported as the disc would report it.
        auto [lowest, highest] = std::minmax_element(first.ids.begin(), first.ids.end(), by_sector);
        g = {static_cast<uint16_t>(heads_), static_cast<uint16_t>(tracks_),
             static_cast<uint16_t>(lowest->fmt_secsize), static_cast<uint16_t>(lowest->fmt_sector),
             static_cast<uint16_t>(highest->fmt_sector - lowest->fmt_sector + 1)};
        return true;
    }

    uint8_t transfer_sector(bool writing, const SectorAddress& at, uint8_t* buffer) override {
        if (writing && read_only_) return status_write_protected;
        size_t bytes = size_t{128} << at.size_code;
        uint8_t status = access(writing, at.track, at.head, at.sector_id, bytes, buffer);
        return writing && status == status_ok ? commit() : status;
    }

    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        return logical_transfer(false, offset, static_cast<uint8_t*>(buffer), length);
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        if (read_only_) return status_write_protected;
        auto* bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
        uint8_t status = logical_transfer(true, offset, bytes, length);
        return status == status_ok ? commit() : status;
    }

  private:
    static bool by_sector(const DSK_FORMAT& a, const DSK_FORMAT& b) {
        return a.fmt_sector < b.fmt_sector;
    }

    Track& track(unsigned cylinder, unsigned head) {
        static Track none;
        if (cylinder > highest_track || head >= most_heads || dsk_ == nullptr) return none = {};
        Track& t = tracks_cache_[cylinder * most_heads + head];
        if (t.loaded) return t;
        t.loaded = true;
        t.recording = {geometry_.dg_fm, geometry_.dg_datarate};
        for (int fm : {geometry_.dg_fm, other_mode(geometry_.dg_fm)}) {
            DSK_GEOMETRY g = geometry_;
            g.dg_fm = fm;
            dsk_psect_t count = 0;
            DSK_FORMAT* ids = nullptr;
            dsk_err_t e = dsk_ptrackids(dsk_, &g, cylinder, head, &count, &ids);
            if (e == DSK_ERR_OK && count > 0) t.ids.assign(ids, ids + count);
            std::free(ids);
            if (!t.ids.empty()) {
                t.recording.fm = fm;
                break;
            }
        }
        return t;
    }

    // One whole sector by its ID; a sector whose ID is missing, or whose
    // size differs from the one asked for, is not found. Some formats give
    // a track's IDs whatever the recording asked for but its data only with
    // the right one, so a missing address mark tries the others once.
    uint8_t access(bool writing, unsigned cylinder, unsigned head, unsigned sector_id, size_t bytes,
                   uint8_t* buffer) {
        Track& t = track(cylinder, head);
        auto id = std::find_if(t.ids.begin(), t.ids.end(),
                               [&](const DSK_FORMAT& f) { return f.fmt_sector == sector_id; });
        if (id == t.ids.end() || id->fmt_secsize != bytes) return status_sector_not_found;
        dsk_err_t e = transfer_id(writing, t.recording, cylinder, head, *id, buffer);
        for (const Recording& r : recordings) {
            if (e != DSK_ERR_NOADDR) break;
            e = transfer_id(writing, r, cylinder, head, *id, buffer);
            if (e != DSK_ERR_NOADDR) t.recording = r;
        }
        return status_of(e);
    }

    dsk_err_t transfer_id(bool writing, const Recording& recording, unsigned cylinder,
                          unsigned head, const DSK_FORMAT& id, uint8_t* buffer) {
        DSK_GEOMETRY g = geometry_;
        g.dg_fm = recording.fm;
        g.dg_datarate = recording.rate;
        g.dg_secsize = id.fmt_secsize;
        if (writing) {
            dsk_err_t e = dsk_xwrite(dsk_, &g, buffer, cylinder, head, id.fmt_cylinder, id.fmt_head,
                                     id.fmt_sector, id.fmt_secsize, 0);
            return e != DSK_ERR_NOTIMPL
                       ? e
                       : dsk_pwrite(dsk_, &g, buffer, cylinder, head, id.fmt_sector);
        }
        int deleted = 0;
        dsk_err_t e = dsk_xread(dsk_, &g, buffer, cylinder, head, id.fmt_cylinder, id.fmt_head,
                                id.fmt_sector, id.fmt_secsize, &deleted);
        return e != DSK_ERR_NOTIMPL ? e
                                    : dsk_pread(dsk_, &g, buffer, cylinder, head, id.fmt_sector);
    }

    // The DOS route: bytes of the disc as its geometry numbers the sectors.
    // A CRC error is reported once the whole run has been delivered.
    uint8_t logical_transfer(bool writing, uint64_t offset, uint8_t* bytes, size_t length) {
        if (offset > size_ || length > size_ - offset) return status_sector_not_found;
        const size_t sector_size = geometry_.dg_secsize;
        std::array<uint8_t, largest_sector> sector{};
        uint8_t result = status_ok;
        for (size_t done = 0; done < length;) {
            uint64_t at = offset + done;
            auto within = static_cast<size_t>(at % sector_size);
            size_t part = std::min(length - done, sector_size - within);
            dsk_pcyl_t cylinder = 0;
            dsk_phead_t head = 0;
            dsk_psect_t sector_id = 0;
            if (dg_ls2ps(&geometry_, static_cast<dsk_lsect_t>(at / sector_size), &cylinder, &head,
                         &sector_id) != DSK_ERR_OK)
                return status_sector_not_found;
            uint8_t status = status_ok;
            if (!writing || part < sector_size)
                status = access(false, cylinder, head, sector_id, sector_size, sector.data());
            if (status != status_ok && status != status_crc_error) return status;
            if (writing) {
                std::memcpy(sector.data() + within, bytes + done, part);
                status = access(true, cylinder, head, sector_id, sector_size, sector.data());
                if (status != status_ok) return status;
            } else {
                std::memcpy(bytes + done, sector.data() + within, part);
                if (status != status_ok) result = status;
            }
            done += part;
        }
        return result;
    }

    // The geometry that numbers the DOS route, from what the tracks hold:
    // dsk_getgeom guesses on discs without a boot sector (40 tracks, one
    // side), so only its recording mode and data rate are kept.
    void find_geometry() {
        DSK_GEOMETRY g{};
        if (dsk_getgeom(dsk_, &g) != DSK_ERR_OK) g.dg_fm = RECMODE_MFM;
        geometry_ = g;
        heads_ = track(0, 1).ids.empty() ? 1 : 2;
        tracks_ = 1;  // up to the last track that holds sectors, past unformatted ones
        for (unsigned t = 1; t <= highest_track; ++t)
            if (!track(t, 0).ids.empty()) tracks_ = t + 1;
        TrackGeometry first{};
        if (!first_track_geometry(first)) return;
        geometry_.dg_sidedness = SIDES_ALT;
        geometry_.dg_cylinders = tracks_;
        geometry_.dg_heads = heads_;
        geometry_.dg_sectors = first.sectors;
        geometry_.dg_secbase = first.first_sector;
        geometry_.dg_secsize = first.sector_size;
        if (geometry_.dg_secsize == 0 || geometry_.dg_secsize > largest_sector) {
            size_ = 0;
            return;
        }
        size_ = uint64_t{geometry_.dg_cylinders} * geometry_.dg_heads * geometry_.dg_sectors *
                geometry_.dg_secsize;
    }

    // libdsk writes the container back when it is closed: close, put the
    // file on stable storage, and open it again.
    uint8_t commit() {
        dsk_err_t closed = dsk_close(&dsk_);
        bool synced = closed == DSK_ERR_OK && sync_file();
        dsk_err_t opened = dsk_open(&dsk_, path_.c_str(), type_.c_str(), nullptr);
        if (opened != DSK_ERR_OK) dsk_ = nullptr;
        for (Track& t : tracks_cache_) t = Track{};
        return synced && opened == DSK_ERR_OK ? status_ok : status_write_fault;
    }

    bool sync_file() const {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int result;
        while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
        }
        ::close(fd);
        return result == 0;
    }

    DSK_PDRIVER dsk_;
    std::string path_, type_;
    uint64_t device_, inode_;
    ImageIdentity image_;
    bool read_only_ = false, format_read_only_ = false;
    DSK_GEOMETRY geometry_{};
    unsigned heads_ = 1, tracks_ = 1;
    uint64_t size_ = 0;
    std::array<Track, (highest_track + 1) * most_heads> tracks_cache_;
};

}  // namespace

const char* dsk_container_type(const uint8_t* first, size_t length) {
    for (const Signature& sig : signatures)
        if (sig.offset + sig.length <= length &&
            std::memcmp(first + sig.offset, sig.magic, sig.length) == 0)
            return sig.driver;
    return nullptr;
}

std::unique_ptr<Drive> open_dsk_container(const std::string& path, const std::string& type,
                                          bool read_only, std::string& error) {
    silence_libdsk();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // libdsk opens the file itself; the lock is taken on a descriptor of our
    // own, so that a second writer is kept away as from a flat image.
    const ImageIdentity image = identity_of(path, st);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    const bool locked = lock_image(fd, image, !read_only, error);
    ::close(fd);
    if (!locked) {
        error = path + " " + error;
        return nullptr;
    }
    DSK_PDRIVER dsk = nullptr;
    dsk_err_t e = dsk_open(&dsk, path.c_str(), type.c_str(), nullptr);
    if (e != DSK_ERR_OK) {
        unlock_image(image);
        error = path + " cannot be read as a " + type + " container: " + dsk_strerror(e);
        return nullptr;
    }
    return std::make_unique<DskContainer>(dsk, path, dsk_drvname(dsk), read_only, st, image);
}

}  // namespace pc
