// A floppy container decoded whole by libdsk: every track's sector IDs, the
// recording that reads each sector, its data and its marks. The decoding and
// the rewriting of a container run in a reader process (media/reader_process),
// which sends the decoded disc to the editor as bytes; the editor serves its
// reads from that copy and never calls libdsk itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/container_layout.h"
#include "media/sealed_copy.h"

namespace pc {

constexpr size_t largest_container_file = size_t{64} << 20;  // no floppy container is larger

struct DecodedSector {
    uint32_t cylinder = 0, head = 0, id = 0, size = 0;  // the ID field, size in bytes
    uint32_t fm = 0, rate = 0;                          // the recording that reads it
    uint8_t status = 0;                                 // of its read: ok, CRC error ...
    bool deleted = false;                               // a deleted-data mark
    std::vector<uint8_t> data;                          // `size` bytes when it reads
    bool operator==(const DecodedSector&) const = default;
};

struct DecodedTrack {
    uint32_t cylinder = 0, head = 0;
    std::vector<DecodedSector> sectors;  // in the order of the track
    bool operator==(const DecodedTrack&) const = default;
};

struct DecodedDisc {
    std::string driver, description;   // libdsk's name and description of the format
    bool format_read_only = false;     // libdsk reads the format but cannot write it
    uint32_t fm = 0, rate = 0;         // the recording libdsk's geometry gives
    std::vector<DecodedTrack> tracks;  // the tracks that hold sectors
    bool operator==(const DecodedDisc&) const = default;
};

// The bytes sent from the reader process and their reading back; false when
// they do not form a disc within the limits of a real one.
// The reader's answer may give a sector's data as a place in the
// container's bytes (`container`, of `container_size`) instead of the data.
std::vector<uint8_t> encode_disc(const DecodedDisc& disc);
bool decode_disc(const uint8_t* bytes, size_t size, DecodedDisc& disc,
                 const uint8_t* container = nullptr, size_t container_size = 0);

// Those bytes read in place, once: every sector's fields and where its data
// stands, so that reads are served from the bytes as they came.
struct IndexedSector {
    DecodedSector fields;       // its data left empty
    size_t data_at = 0;         // the data's offset in the answer or the container
    size_t data_size = 0;       // 0: the sector does not read
    bool in_container = false;  // the data is the container's bytes at `data_at`
};
struct IndexedTrack {
    uint32_t cylinder = 0, head = 0;
    std::vector<IndexedSector> sectors;  // in the order of the track
};
struct DiscIndex {
    std::string driver, description;
    bool format_read_only = false;
    uint32_t fm = 0, rate = 0;
    std::vector<IndexedTrack> tracks;
};
bool index_disc(const uint8_t* bytes, size_t size, size_t container_size, DiscIndex& index);

// Run inside the reader process. Decodes the container at `path` of libdsk
// driver `driver`; false with `error` saying why not.
bool read_whole_container(const std::string& path, const std::string& driver, DecodedDisc& disc,
                          std::string& error);
// The same for a container's bytes already read, decoded straight into the
// reader's answer, appended to `encoded`: each sector's data as a place in
// the bytes where they hold it exactly, else the data itself. `layout` is
// the walk of the copy's bytes (media/container_layout).
bool encode_whole_container(const SealedCopy& copy, const std::vector<LaidOutSector>& layout,
                            const std::string& driver, std::vector<uint8_t>& encoded,
                            std::string& error);
// The same for bytes not yet copied or walked.
bool encode_whole_container(const std::vector<uint8_t>& bytes, const std::string& driver,
                            std::vector<uint8_t>& encoded, std::string& error);

// A sector to write: the track it stands on and the sector with its new data.
struct SectorChange {
    uint32_t cylinder = 0, head = 0;
    DecodedSector sector;
};

// Run inside the reader process: writes `changes` into the container at
// `path` through libdsk, clears the marks of the written sectors, puts the
// file on stable storage and decodes it again into `result`.
bool rewrite_container(const std::string& path, const std::string& driver,
                       const std::vector<SectorChange>& changes, DecodedDisc& result);

}  // namespace pc
