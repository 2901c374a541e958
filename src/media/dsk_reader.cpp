// libdsk's side of the floppy containers, run only in a reader process: a
// crash or stall in a format's driver ends that process, not the editor.
// Each track's IDs come from dsk_ptrackids in the recording mode that answers
// (FM or MFM); a sector whose address mark is missing in the track's
// recording is tried once with each other one.
#include "media/dsk_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// libdsk.h uses size_t without including its header.
#include <stddef.h>
// clang-format off
#include <libdsk.h>
// clang-format on

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "media/container_layout.h"
#include "media/drive.h"
#include "media/file_io.h"

namespace pc {

namespace {

constexpr unsigned highest_track = 255;
constexpr unsigned most_heads = 2;
constexpr uint32_t largest_sector = 32768;
constexpr size_t most_sectors = 256;  // on one track

void report_nothing(const char*) {}
void end_nothing() {}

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

int other_mode(int fm) {
    return (fm & ~RECMODE_MASK) | ((fm & RECMODE_MASK) == RECMODE_FM ? RECMODE_MFM : RECMODE_FM);
}

DSK_GEOMETRY geometry_for(DSK_GEOMETRY g, const Recording& r, size_t size) {
    g.dg_fm = r.fm;
    g.dg_datarate = r.rate;
    g.dg_secsize = size;
    return g;
}

// The sector IDs of one track and the recording mode that gives them.
std::vector<DSK_FORMAT> track_ids(DSK_PDRIVER dsk, const DSK_GEOMETRY& geometry, unsigned cylinder,
                                  unsigned head, Recording& recording) {
    std::vector<DSK_FORMAT> found;
    for (int fm : {geometry.dg_fm, other_mode(geometry.dg_fm)}) {
        DSK_GEOMETRY g = geometry;
        g.dg_fm = fm;
        dsk_psect_t count = 0;
        DSK_FORMAT* ids = nullptr;
        dsk_err_t e = dsk_ptrackids(dsk, &g, cylinder, head, &count, &ids);
        if (e == DSK_ERR_OK && count > 0 && count <= most_sectors) found.assign(ids, ids + count);
        std::free(ids);
        if (!found.empty()) {
            recording.fm = fm;
            break;
        }
    }
    return found;
}

dsk_err_t read_id(DSK_PDRIVER dsk, const DSK_GEOMETRY& geometry, const Recording& r,
                  unsigned cylinder, unsigned head, const DSK_FORMAT& id, uint8_t* buffer,
                  int& deleted) {
    DSK_GEOMETRY g = geometry_for(geometry, r, id.fmt_secsize);
    deleted = 0;
    dsk_err_t e = dsk_xread(dsk, &g, buffer, cylinder, head, id.fmt_cylinder, id.fmt_head,
                            id.fmt_sector, id.fmt_secsize, &deleted);
    if (e == DSK_ERR_NOTIMPL) e = dsk_pread(dsk, &g, buffer, cylinder, head, id.fmt_sector);
    return e;
}

DecodedSector read_sector(DSK_PDRIVER dsk, const DSK_GEOMETRY& geometry, Recording& track,
                          unsigned cylinder, unsigned head, const DSK_FORMAT& id) {
    DecodedSector s;
    s.cylinder = id.fmt_cylinder;
    s.head = id.fmt_head;
    s.id = id.fmt_sector;
    s.size = static_cast<uint32_t>(id.fmt_secsize);
    s.status = status_sector_not_found;
    if (id.fmt_secsize == 0 || id.fmt_secsize > largest_sector) return s;
    std::vector<uint8_t> data(id.fmt_secsize);
    int deleted = 0;
    dsk_err_t e = read_id(dsk, geometry, track, cylinder, head, id, data.data(), deleted);
    for (const Recording& r : recordings) {
        if (e != DSK_ERR_NOADDR) break;
        e = read_id(dsk, geometry, r, cylinder, head, id, data.data(), deleted);
        if (e != DSK_ERR_NOADDR) track = r;
    }
    s.fm = static_cast<uint32_t>(track.fm);
    s.rate = static_cast<uint32_t>(track.rate);
    s.status = status_of(e);
    s.deleted = deleted != 0;
    if (s.status == status_ok || s.status == status_crc_error) s.data = std::move(data);
    return s;
}

void decode_tracks(DSK_PDRIVER dsk, const DSK_GEOMETRY& geometry, DecodedDisc& disc) {
    for (unsigned cylinder = 0; cylinder <= highest_track; ++cylinder) {
        for (unsigned head = 0; head < most_heads; ++head) {
            Recording recording{geometry.dg_fm, geometry.dg_datarate};
            std::vector<DSK_FORMAT> ids = track_ids(dsk, geometry, cylinder, head, recording);
            if (ids.empty()) continue;
            DecodedTrack track{cylinder, head, {}};
            for (const DSK_FORMAT& id : ids)
                track.sectors.push_back(read_sector(dsk, geometry, recording, cylinder, head, id));
            disc.tracks.push_back(std::move(track));
        }
    }
}

// Serialising: little-endian words, length-prefixed strings and data.
struct Writer {
    std::vector<uint8_t> out;
    void word(uint32_t v) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        out.insert(out.end(), bytes, bytes + 4);
    }
    void bytes(const void* data, size_t length) {
        word(static_cast<uint32_t>(length));
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + length);
    }
};

struct Reader {
    const uint8_t* in;
    size_t size, at = 0;
    bool ok = true;
    uint32_t word() {
        if (size - at < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{in[at++]} << (8 * i);
        return v;
    }
    template <typename Container>
    void bytes(Container& c, size_t most) {
        uint32_t length = word();
        if (!ok || length > most || size - at < length) {
            ok = false;
            return;
        }
        c.assign(in + at, in + at + length);
        at += length;
    }
};

bool sync_path(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return result == 0;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    return n == 0;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = write_whole(fd, bytes);
    return ::close(fd) == 0 && written;
}

// A drive writes a fresh data field with a good CRC and a normal mark; the
// formats whose layout we know are set so after libdsk has written them.
bool clear_marks(const std::string& path, const std::string& driver,
                 const std::vector<SectorChange>& changes, const DecodedDisc& before) {
    std::vector<uint8_t> bytes;
    bool changed = false;
    for (const DecodedTrack& t : before.tracks) {
        for (const DecodedSector& s : t.sectors) {
            if (s.status == status_ok && !s.deleted) continue;
            for (const SectorChange& c : changes) {
                if (c.cylinder != t.cylinder || c.head != t.head || c.sector.id != s.id) continue;
                if (bytes.empty() && !read_file(path, bytes)) return false;
                changed |= clear_sector_marks(driver, bytes, t.cylinder, t.head, s.id);
            }
        }
    }
    return !changed || write_file(path, bytes);
}

// libdsk reads a deleted-data sector as any other; the formats whose layout
// we know say which ones are.
void note_deleted_marks(const std::vector<uint8_t>& bytes, const std::string& driver,
                        DecodedDisc& disc) {
    for (const SectorMarks& m : sector_marks(driver, bytes.data(), bytes.size())) {
        if (!m.deleted) continue;
        for (DecodedTrack& t : disc.tracks) {
            if (t.cylinder != m.cylinder || t.head != m.head) continue;
            for (DecodedSector& s : t.sectors)
                if (s.id == m.id) s.deleted = true;
        }
    }
}

}  // namespace

std::vector<uint8_t> encode_disc(const DecodedDisc& disc) {
    Writer w;
    size_t data = 0;
    for (const DecodedTrack& t : disc.tracks)
        for (const DecodedSector& s : t.sectors) data += s.data.size() + 36;
    w.out.reserve(data + 1024);
    w.bytes(disc.driver.data(), disc.driver.size());
    w.bytes(disc.description.data(), disc.description.size());
    w.word(disc.format_read_only);
    w.word(disc.fm);
    w.word(disc.rate);
    w.word(static_cast<uint32_t>(disc.tracks.size()));
    for (const DecodedTrack& t : disc.tracks) {
        w.word(t.cylinder);
        w.word(t.head);
        w.word(static_cast<uint32_t>(t.sectors.size()));
        for (const DecodedSector& s : t.sectors) {
            for (uint32_t v : {s.cylinder, s.head, s.id, s.size, s.fm, s.rate, uint32_t{s.status},
                               uint32_t{s.deleted}})
                w.word(v);
            w.bytes(s.data.data(), s.data.size());
        }
    }
    return std::move(w.out);
}

bool decode_disc(const uint8_t* bytes, size_t size, DecodedDisc& disc) {
    Reader r{bytes, size};
    disc = {};
    r.bytes(disc.driver, 64);
    r.bytes(disc.description, 256);
    disc.format_read_only = r.word() != 0;
    disc.fm = r.word();
    disc.rate = r.word();
    uint32_t tracks = r.word();
    if (tracks > (highest_track + 1) * most_heads) return false;
    for (uint32_t i = 0; r.ok && i < tracks; ++i) {
        DecodedTrack t;
        t.cylinder = r.word();
        t.head = r.word();
        uint32_t count = r.word();
        if (t.cylinder > highest_track || t.head >= most_heads || count > most_sectors)
            return false;
        for (uint32_t j = 0; r.ok && j < count; ++j) {
            DecodedSector s;
            s.cylinder = r.word();
            s.head = r.word();
            s.id = r.word();
            s.size = r.word();
            s.fm = r.word();
            s.rate = r.word();
            s.status = static_cast<uint8_t>(r.word());
            s.deleted = r.word() != 0;
            r.bytes(s.data, largest_sector);
            if (!s.data.empty() && s.data.size() != s.size) return false;
            t.sectors.push_back(std::move(s));
        }
        disc.tracks.push_back(std::move(t));
    }
    return r.ok && r.at == size;
}

bool read_whole_container(const std::string& path, const std::string& driver, DecodedDisc& disc,
                          std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) {
        error = std::strerror(errno);
        return false;
    }
    return read_whole_container(bytes, driver, disc, error);
}

bool read_whole_container(const std::vector<uint8_t>& bytes, const std::string& driver,
                          DecodedDisc& disc, std::string& error) {
    // libdsk reports progress on the console unless told otherwise.
    dsk_reportfunc_set(report_nothing, end_nothing);
    // Some drivers write the file back when it is closed, read or not: they
    // are given a copy in memory, so that reading never changes the file.
    const int copy = ::memfd_create("container", MFD_CLOEXEC);
    if (copy < 0 || !write_whole(copy, bytes)) {
        if (copy >= 0) ::close(copy);
        error = "no room for a copy in memory";
        return false;
    }
    const std::string copy_path = "/proc/self/fd/" + std::to_string(copy);
    DSK_PDRIVER dsk = nullptr;
    dsk_err_t e = dsk_open(&dsk, copy_path.c_str(), driver.c_str(), nullptr);
    if (e != DSK_ERR_OK) {
        ::close(copy);
        error = dsk_strerror(e);
        return false;
    }
    DSK_GEOMETRY g{};
    if (dsk_getgeom(dsk, &g) != DSK_ERR_OK) g = DSK_GEOMETRY{};
    if (g.dg_fm != RECMODE_FM) g.dg_fm = RECMODE_MFM;
    disc = {};
    disc.driver = dsk_drvname(dsk);
    disc.description = dsk_drvdesc(dsk);
    disc.fm = static_cast<uint32_t>(g.dg_fm);
    disc.rate = static_cast<uint32_t>(g.dg_datarate);
    unsigned char drive_status = 0;
    dsk_drive_status(dsk, &g, 0, &drive_status);
    disc.format_read_only = (drive_status & DSK_ST3_RO) != 0;
    decode_tracks(dsk, g, disc);
    dsk_close(&dsk);
    ::close(copy);
    note_deleted_marks(bytes, driver, disc);
    return true;
}

bool rewrite_container(const std::string& path, const std::string& driver,
                       const std::vector<SectorChange>& changes, DecodedDisc& result) {
    dsk_reportfunc_set(report_nothing, end_nothing);
    DecodedDisc before;
    std::string error;
    if (!read_whole_container(path, driver, before, error)) return false;
    DSK_PDRIVER dsk = nullptr;
    if (dsk_open(&dsk, path.c_str(), driver.c_str(), nullptr) != DSK_ERR_OK) return false;
    DSK_GEOMETRY geometry{};
    dsk_getgeom(dsk, &geometry);
    dsk_err_t e = DSK_ERR_OK;
    for (const SectorChange& c : changes) {
        if (e != DSK_ERR_OK) break;
        const DecodedSector& s = c.sector;
        Recording r{static_cast<int>(s.fm), static_cast<dsk_rate_t>(s.rate)};
        DSK_GEOMETRY g = geometry_for(geometry, r, s.size);
        e = dsk_xwrite(dsk, &g, s.data.data(), c.cylinder, c.head, s.cylinder, s.head, s.id, s.size,
                       0);
        if (e == DSK_ERR_NOTIMPL) e = dsk_pwrite(dsk, &g, s.data.data(), c.cylinder, c.head, s.id);
    }
    dsk_err_t closed = dsk_close(&dsk);
    if (e != DSK_ERR_OK || closed != DSK_ERR_OK) return false;
    if (!clear_marks(path, driver, changes, before) || !sync_path(path)) return false;
    return read_whole_container(path, driver, result, error);
}

}  // namespace pc
