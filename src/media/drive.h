// A drive of the virtual PC: a run of bytes (an image file, a partition of a
// hard-disc image, a block device, a disc container, or memory in tests) read
// and written at byte offsets; floppy containers are also addressed by the
// sector IDs of their tracks. Only media/drives and the containers open images
// or devices (media/journal_file the journals of their writes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace pc {

// Status codes of the BIOS/DOS disc services (high byte of the status word).
constexpr uint8_t status_ok = 0x00;
constexpr uint8_t status_bad_command = 0x01;
constexpr uint8_t status_write_protected = 0x03;
constexpr uint8_t status_sector_not_found = 0x04;
constexpr uint8_t status_deleted_data = 0x0E;  // read with its data, as a CRC error is
constexpr uint8_t status_crc_error = 0x10;
constexpr uint8_t status_controller_failure = 0x20;
constexpr uint8_t status_time_out = 0x80;
constexpr uint8_t status_write_fault = 0xCC;

// Where a drive's bytes come from, for the journal of writes: the image
// (canonical path), the partition as mapped and the container format (empty
// for a flat image). An empty path: no host file, nothing is journaled.
struct DriveOrigin {
    std::string path;
    int partition = 0;
    std::string container;
};

// A sector on a track that keeps sector IDs: the head and track it is read
// at, the sector number in its ID field and its size code (128 << code bytes).
struct SectorAddress {
    uint8_t head, track, sector_id, size_code;
};

// What a container's first track holds, offered when a disc is described by
// hand: heads, tracks, sector size, first sector ID and sectors on the track.
struct TrackGeometry {
    uint16_t heads, tracks, sector_size, first_sector, sectors;
};

class Drive {
  public:
    virtual ~Drive() = default;
    virtual uint64_t size() const = 0;  // bytes
    virtual bool read_only() const = 0;
    // One transfer of `length` bytes at byte `offset`. Returns a status code;
    // a transfer that would run past the end gives status_sector_not_found
    // and moves nothing. A write succeeds only once on stable storage.
    virtual uint8_t read(uint64_t offset, void* buffer, size_t length) = 0;
    // The same for a run of several sectors read at once. A drive that maps
    // its file reads a run with one system call instead: a run is mostly
    // read once, and faulting its pages in costs more than the kernel's copy.
    virtual uint8_t read_run(uint64_t offset, void* buffer, size_t length) {
        return read(offset, buffer, length);
    }
    virtual uint8_t write(uint64_t offset, const void* buffer, size_t length) = 0;
    // The file behind the drive, for refusing it as an output file.
    virtual bool same_file(uint64_t device, uint64_t inode) const {
        (void)device;
        (void)inode;
        return false;
    }
    // Drives that do not know their own origin (containers, partitions of
    // them) are told it by whoever opened them.
    virtual DriveOrigin origin() const { return origin_; }
    void set_origin(DriveOrigin origin) { origin_ = std::move(origin); }
    // Drives that keep the sector IDs of each track (floppy containers) are
    // read and written by them on the BIOS route; `buffer` holds the sector.
    virtual bool keeps_sector_ids() const { return false; }
    virtual uint8_t transfer_sector(bool writing, const SectorAddress& at, uint8_t* buffer) {
        (void)writing;
        (void)at;
        (void)buffer;
        return status_bad_command;
    }
    virtual bool first_track_geometry(TrackGeometry& geometry) {
        (void)geometry;
        return false;
    }
    // The container format, when it is one that can only be read.
    virtual const char* read_only_format() const { return nullptr; }
    // Why the last write failed, in the words of the program that serves the
    // drive (qemu-nbd); empty when the status says all there is.
    virtual std::string write_failure_reason() const { return {}; }

  private:
    DriveOrigin origin_;
};

}  // namespace pc
