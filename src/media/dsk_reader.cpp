// libdsk's side of the floppy containers, run only in a reader process: a
// crash or stall in a format's driver ends that process, not the editor.
// Each track's IDs come from dsk_ptrackids in the recording mode that answers
// (FM or MFM); a sector whose address mark is missing in the track's
// recording is tried once with each other one.
#include "media/dsk_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "media/container_layout.h"
#include "media/drive.h"
#include "media/dsk_library.h"
#include "media/file_io.h"
#include "media/sealed_copy.h"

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

// A container libdsk has open, and the library that opened it.
struct OpenDisc {
    const DskLibrary& lib;
    DSK_PDRIVER dsk;
};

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
std::vector<DSK_FORMAT> track_ids(const OpenDisc& disc, const DSK_GEOMETRY& geometry,
                                  unsigned cylinder, unsigned head, Recording& recording) {
    std::vector<DSK_FORMAT> found;
    for (int fm : {geometry.dg_fm, other_mode(geometry.dg_fm)}) {
        DSK_GEOMETRY g = geometry;
        g.dg_fm = fm;
        dsk_psect_t count = 0;
        DSK_FORMAT* ids = nullptr;
        dsk_err_t e = disc.lib.ptrackids(disc.dsk, &g, cylinder, head, &count, &ids);
        if (e == DSK_ERR_OK && count > 0 && count <= most_sectors) found.assign(ids, ids + count);
        std::free(ids);
        if (!found.empty()) {
            recording.fm = fm;
            break;
        }
    }
    return found;
}

dsk_err_t read_id(const OpenDisc& disc, const DSK_GEOMETRY& geometry, const Recording& r,
                  unsigned cylinder, unsigned head, const DSK_FORMAT& id, uint8_t* buffer,
                  int& deleted) {
    DSK_GEOMETRY g = geometry_for(geometry, r, id.fmt_secsize);
    deleted = 0;
    dsk_err_t e = disc.lib.xread(disc.dsk, &g, buffer, cylinder, head, id.fmt_cylinder, id.fmt_head,
                                 id.fmt_sector, id.fmt_secsize, &deleted);
    if (e == DSK_ERR_NOTIMPL)
        e = disc.lib.pread(disc.dsk, &g, buffer, cylinder, head, id.fmt_sector);
    return e;
}

// A sector's fields, its data read into `data` (room for its size); the data
// is the sector's when the status is ok or a CRC error.
DecodedSector read_sector(const OpenDisc& disc, const DSK_GEOMETRY& geometry, Recording& track,
                          unsigned cylinder, unsigned head, const DSK_FORMAT& id, uint8_t* data) {
    DecodedSector s;
    s.cylinder = id.fmt_cylinder;
    s.head = id.fmt_head;
    s.id = id.fmt_sector;
    s.size = static_cast<uint32_t>(id.fmt_secsize);
    s.status = status_sector_not_found;
    if (id.fmt_secsize == 0 || id.fmt_secsize > largest_sector) return s;
    int deleted = 0;
    dsk_err_t e = read_id(disc, geometry, track, cylinder, head, id, data, deleted);
    for (const Recording& r : recordings) {
        if (e != DSK_ERR_NOADDR) break;
        e = read_id(disc, geometry, r, cylinder, head, id, data, deleted);
        if (e != DSK_ERR_NOADDR) track = r;
    }
    s.fm = static_cast<uint32_t>(track.fm);
    s.rate = static_cast<uint32_t>(track.rate);
    s.status = status_of(e);
    s.deleted = deleted != 0;
    return s;
}

bool reads(const DecodedSector& s) {
    return s.status == status_ok || s.status == status_crc_error;
}

// Serialising: little-endian words, length-prefixed strings and data.
struct Writer {
    std::vector<uint8_t>& out;
    void word_at(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void word(uint32_t v) {
        out.resize(out.size() + 4);
        word_at(out.size() - 4, v);
    }
    void bytes(const void* data, size_t length) {
        word(static_cast<uint32_t>(length));
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + length);
    }
    // A sector's fields in the order they are read back, at `at`.
    void fields_at(size_t at, const DecodedSector& s) {
        for (uint32_t v : {s.cylinder, s.head, s.id, s.size, s.fm, s.rate, uint32_t{s.status},
                           uint32_t{s.deleted}}) {
            word_at(at, v);
            at += 4;
        }
    }
};
constexpr size_t sector_fields_size = 8 * 4;

// A data length word with this bit set stands for a sector whose data is
// the container's own bytes, at the offset in the word after it: most
// sectors of most containers, which then cross from the reader to the
// editor as eight bytes instead of their data.
constexpr uint32_t in_container = 0x80000000;

// What the container's layout, where we know it, says beside libdsk: which
// sectors carry a deleted-data mark (libdsk reads such a sector as any
// other) and where the data of each sector stored whole stands.
class KnownLayout {
  public:
    explicit KnownLayout(const std::vector<LaidOutSector>& sectors) : sectors_(sectors) {
        by_track_.reserve(sectors.size());
        for (uint32_t i = 0; i < sectors.size(); ++i)
            if (sectors[i].head < most_heads) by_track_.push_back(i);
        // By track, then ID, then the walk's order; each track's run found
        // from a table, so that a lookup passes over one track's sectors.
        std::sort(by_track_.begin(), by_track_.end(), [&](uint32_t a, uint32_t b) {
            return std::tuple(track_of(sectors[a]), sectors[a].id, a) <
                   std::tuple(track_of(sectors[b]), sectors[b].id, b);
        });
        track_start_.fill(0);
        for (uint32_t i : by_track_) ++track_start_[track_of(sectors[i]) + 1];
        for (size_t t = 1; t < track_start_.size(); ++t) track_start_[t] += track_start_[t - 1];
    }
    // The walk's records of one sector: more than one where a container
    // repeats an ID on a track.
    struct Records {
        const std::vector<LaidOutSector>& sectors;
        const uint32_t *first, *last;
        bool deleted() const {
            return std::any_of(first, last, [&](uint32_t i) { return sectors[i].deleted; });
        }
        // Where the container holds exactly `data` as this sector's; nullptr
        // when it does not (compressed, another copy, a format not known
        // here).
        const LaidOutSector* holding(const uint8_t* container, const uint8_t* data,
                                     size_t length) const {
            for (const uint32_t* i = first; i != last; ++i) {
                const LaidOutSector& p = sectors[*i];
                if (p.length >= length && std::memcmp(container + p.data, data, length) == 0)
                    return &p;
            }
            return nullptr;
        }
    };
    Records of(unsigned cylinder, unsigned head, unsigned id) const {
        const uint32_t* first = by_track_.data();
        if (cylinder > highest_track || head >= most_heads) return {sectors_, first, first};
        const unsigned track = cylinder * most_heads + head;
        const uint32_t* end = first + track_start_[track + 1];
        first += track_start_[track];
        while (first != end && sectors_[*first].id < id) ++first;
        const uint32_t* last = first;
        while (last != end && sectors_[*last].id == id) ++last;
        return {sectors_, first, last};
    }

  private:
    static unsigned track_of(const LaidOutSector& s) { return s.cylinder * most_heads + s.head; }
    const std::vector<LaidOutSector>& sectors_;
    std::vector<uint32_t> by_track_;  // indices in the walk's order
    std::array<uint32_t, (highest_track + 1) * most_heads + 1> track_start_;
};

// Every track libdsk finds, each sector read and written into the encoding
// (as a place in the container's bytes where they hold it).
void encode_tracks(const OpenDisc& disc, const DSK_GEOMETRY& geometry, const uint8_t* container,
                   const KnownLayout& layout, Writer& w) {
    const size_t count_at = w.out.size();
    w.word(0);
    uint32_t tracks = 0;
    std::vector<uint8_t> data(largest_sector);
    for (unsigned cylinder = 0; cylinder <= highest_track; ++cylinder) {
        for (unsigned head = 0; head < most_heads; ++head) {
            Recording recording{geometry.dg_fm, geometry.dg_datarate};
            std::vector<DSK_FORMAT> ids = track_ids(disc, geometry, cylinder, head, recording);
            if (ids.empty()) continue;
            ++tracks;
            w.word(cylinder);
            w.word(head);
            w.word(static_cast<uint32_t>(ids.size()));
            for (const DSK_FORMAT& id : ids) {
                DecodedSector s =
                    read_sector(disc, geometry, recording, cylinder, head, id, data.data());
                const KnownLayout::Records laid = layout.of(cylinder, head, s.id);
                s.deleted |= laid.deleted();
                w.out.resize(w.out.size() + sector_fields_size);
                w.fields_at(w.out.size() - sector_fields_size, s);
                const size_t length = reads(s) ? s.size : 0;
                const LaidOutSector* place =
                    length == 0 ? nullptr : laid.holding(container, data.data(), length);
                if (place == nullptr) {
                    w.bytes(data.data(), length);
                    continue;
                }
                w.word(in_container | static_cast<uint32_t>(length));
                w.word(static_cast<uint32_t>(place->data));
            }
        }
    }
    w.word_at(count_at, tracks);
}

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
    // A sector's data of at most `most` bytes, passed over: how long it is,
    // where it stands and whether in the container's bytes (of
    // `container_size`) rather than here.
    size_t data(size_t most, size_t container_size, size_t& length, bool& in_bytes) {
        const uint32_t word_read = word();
        in_bytes = (word_read & in_container) != 0;
        length = word_read & ~in_container;
        const size_t where = in_bytes ? word() : at;
        const size_t room = in_bytes ? container_size : size;
        if (!ok || length > most || where > room || room - where < length) {
            ok = false;
            length = 0;
            return 0;
        }
        if (!in_bytes) at += length;
        return where;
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

}  // namespace

std::vector<uint8_t> encode_disc(const DecodedDisc& disc) {
    std::vector<uint8_t> out;
    Writer w{out};
    size_t data = 0;
    for (const DecodedTrack& t : disc.tracks)
        for (const DecodedSector& s : t.sectors) data += s.data.size() + sector_fields_size + 4;
    out.reserve(data + 1024);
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
            out.resize(out.size() + sector_fields_size);
            w.fields_at(out.size() - sector_fields_size, s);
            w.bytes(s.data.data(), s.data.size());
        }
    }
    return out;
}

bool index_disc(const uint8_t* bytes, size_t size, size_t container_size, DiscIndex& index) {
    Reader r{bytes, size};
    index = {};
    r.bytes(index.driver, 64);
    r.bytes(index.description, 256);
    index.format_read_only = r.word() != 0;
    index.fm = r.word();
    index.rate = r.word();
    uint32_t tracks = r.word();
    if (tracks > (highest_track + 1) * most_heads) return false;
    index.tracks.reserve(tracks);
    for (uint32_t i = 0; r.ok && i < tracks; ++i) {
        IndexedTrack t;
        t.cylinder = r.word();
        t.head = r.word();
        uint32_t count = r.word();
        if (t.cylinder > highest_track || t.head >= most_heads || count > most_sectors)
            return false;
        t.sectors.resize(count);
        for (IndexedSector& indexed : t.sectors) {
            DecodedSector& s = indexed.fields;
            s.cylinder = r.word();
            s.head = r.word();
            s.id = r.word();
            s.size = r.word();
            s.fm = r.word();
            s.rate = r.word();
            s.status = static_cast<uint8_t>(r.word());
            s.deleted = r.word() != 0;
            indexed.data_at =
                r.data(largest_sector, container_size, indexed.data_size, indexed.in_container);
            if (!r.ok || (indexed.data_size != 0 && indexed.data_size != s.size)) return false;
        }
        index.tracks.push_back(std::move(t));
    }
    return r.ok && r.at == size;
}

bool decode_disc(const uint8_t* bytes, size_t size, DecodedDisc& disc, const uint8_t* container,
                 size_t container_size) {
    DiscIndex index;
    disc = {};
    if (!index_disc(bytes, size, container_size, index)) return false;
    disc.driver = std::move(index.driver);
    disc.description = std::move(index.description);
    disc.format_read_only = index.format_read_only;
    disc.fm = index.fm;
    disc.rate = index.rate;
    for (IndexedTrack& t : index.tracks) {
        DecodedTrack& track = disc.tracks.emplace_back(DecodedTrack{t.cylinder, t.head, {}});
        for (IndexedSector& s : t.sectors) {
            DecodedSector& sector = track.sectors.emplace_back(std::move(s.fields));
            const uint8_t* from = (s.in_container ? container : bytes) + s.data_at;
            sector.data.assign(from, from + s.data_size);
        }
    }
    return true;
}

bool read_whole_container(const std::string& path, const std::string& driver, DecodedDisc& disc,
                          std::string& error) {
    SealedCopy copy;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool copied = fd >= 0 && copy.copy_file(fd, largest_container_file);
    if (!copied) error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    std::vector<LaidOutSector> layout;
    walk_layout(driver, copy.data(), copy.size(), layout);
    std::vector<uint8_t> encoded;
    if (!copied || !encode_whole_container(copy, layout, driver, encoded, error)) return false;
    if (decode_disc(encoded.data(), encoded.size(), disc, copy.data(), copy.size())) return true;
    error = "it holds more than a floppy can";
    return false;
}

bool encode_whole_container(const std::vector<uint8_t>& bytes, const std::string& driver,
                            std::vector<uint8_t>& encoded, std::string& error) {
    SealedCopy copy;
    if (!copy.copy_bytes(bytes.data(), bytes.size())) {
        error = "no room for a copy in memory";
        return false;
    }
    std::vector<LaidOutSector> layout;
    walk_layout(driver, copy.data(), copy.size(), layout);
    return encode_whole_container(copy, layout, driver, encoded, error);
}

bool encode_whole_container(const SealedCopy& copy, const std::vector<LaidOutSector>& layout,
                            const std::string& driver, std::vector<uint8_t>& encoded,
                            std::string& error) {
    const DskLibrary* lib = dsk_library(error);
    if (lib == nullptr) return false;
    // libdsk reports progress on the console unless told otherwise.
    lib->reportfunc_set(report_nothing, end_nothing);
    // Some drivers write the file back when it is closed, read or not: they
    // are given the sealed copy, so that reading never changes the file.
    const KnownLayout known(layout);
    DSK_PDRIVER dsk = nullptr;
    dsk_err_t e = lib->open(&dsk, copy.path().c_str(), driver.c_str(), nullptr);
    if (e != DSK_ERR_OK) {
        error = lib->strerror(e);
        return false;
    }
    DSK_GEOMETRY g{};
    if (lib->getgeom(dsk, &g) != DSK_ERR_OK) g = DSK_GEOMETRY{};
    if (g.dg_fm != RECMODE_FM) g.dg_fm = RECMODE_MFM;
    unsigned char drive_status = 0;
    lib->drive_status(dsk, &g, 0, &drive_status);
    // Room for the decoded disc at once: pages not written cost nothing, and
    // a floppy decodes to a few megabytes at most.
    encoded.reserve(encoded.size() + copy.size() + (size_t{4} << 20));
    Writer w{encoded};
    const std::string name = lib->drvname(dsk), description = lib->drvdesc(dsk);
    w.bytes(name.data(), name.size());
    w.bytes(description.data(), description.size());
    w.word((drive_status & DSK_ST3_RO) != 0);
    w.word(static_cast<uint32_t>(g.dg_fm));
    w.word(static_cast<uint32_t>(g.dg_datarate));
    encode_tracks({*lib, dsk}, g, copy.data(), known, w);
    lib->close(&dsk);
    return true;
}

bool rewrite_container(const std::string& path, const std::string& driver,
                       const std::vector<SectorChange>& changes, DecodedDisc& result) {
    std::string error;
    const DskLibrary* lib = dsk_library(error);
    if (lib == nullptr) return false;
    lib->reportfunc_set(report_nothing, end_nothing);
    DecodedDisc before;
    if (!read_whole_container(path, driver, before, error)) return false;
    DSK_PDRIVER dsk = nullptr;
    if (lib->open(&dsk, path.c_str(), driver.c_str(), nullptr) != DSK_ERR_OK) return false;
    DSK_GEOMETRY geometry{};
    lib->getgeom(dsk, &geometry);
    dsk_err_t e = DSK_ERR_OK;
    for (const SectorChange& c : changes) {
        if (e != DSK_ERR_OK) break;
        const DecodedSector& s = c.sector;
        Recording r{static_cast<int>(s.fm), static_cast<dsk_rate_t>(s.rate)};
        DSK_GEOMETRY g = geometry_for(geometry, r, s.size);
        e = lib->xwrite(dsk, &g, s.data.data(), c.cylinder, c.head, s.cylinder, s.head, s.id,
                        s.size, 0);
        if (e == DSK_ERR_NOTIMPL) e = lib->pwrite(dsk, &g, s.data.data(), c.cylinder, c.head, s.id);
    }
    dsk_err_t closed = lib->close(&dsk);
    if (e != DSK_ERR_OK || closed != DSK_ERR_OK) return false;
    if (!clear_marks(path, driver, changes, before) || !sync_path(path)) return false;
    return read_whole_container(path, driver, result, error);
}

}  // namespace pc
