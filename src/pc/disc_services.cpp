// Disc services over the drive letters: DOS absolute read and write by
// logical sector (INT 25h/26h), the DOS disc reset, and the diskette BIOS
// (INT 13h) by head, track and sector with the geometry of the table that
// vector 1Eh points to, or by sector ID on a drive that keeps them. One
// drive transfer per sector (a DOS read of many sectors is tried in one
// first), nothing allocated.
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "media/drive.h"
#include "media/image_guard.h"
#include "media/write_journal.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"
#include "state/boot_sector.h"
#include "state/exfat_boot.h"
#include "state/little_endian.h"

namespace pc {

namespace {

constexpr int drive_letters = 16;
constexpr uint8_t diskette_vector = 0x1E;
constexpr uint16_t default_sector_size = 512;
// The size code of the largest sector (128 bytes << code).
constexpr int largest_size_code = std::countr_zero(largest_sector_size) - 7;

std::array<std::unique_ptr<Drive>, drive_letters> drives;
// Sector size of the volume on each drive for the DOS route, 0 until read.
std::array<uint16_t, drive_letters> dos_sector_sizes{};

uint8_t high(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t low(uint16_t word) {
    return static_cast<uint8_t>(word);
}

// DOS's error code for a driver status.
uint8_t dos_error_code(uint8_t status) {
    switch (status) {
        case status_sector_not_found:
            return 0x08;
        case status_write_protected:
            return 0x00;
        case status_time_out:
            return 0x02;
        default:
            return 0x0C;
    }
}

// The sector size the volume's boot sector gives at 0Bh (an exFAT one, which
// names itself at 03h, as the power of two at 6Ch), when it is one a DOS
// driver handles. Only the fields are read, not the whole sector.
uint16_t read_volume_sector_size(Drive& drive) {
    uint8_t fields[exfat_bytes_per_sector_shift + 1];
    if (drive.read(0, fields, sizeof fields) != status_ok) return default_sector_size;
    const uint8_t shift = fields[exfat_bytes_per_sector_shift];
    uint32_t size = le16(fields + 0x0B);
    if (std::memcmp(fields + exfat_name, "EXFAT   ", 8) == 0) size = shift < 16 ? 1u << shift : 0;
    return is_sector_size(size) ? static_cast<uint16_t>(size) : default_sector_size;
}

uint16_t dos_sector_size(int letter) {
    uint16_t& size = dos_sector_sizes[letter];
    if (size == 0) size = read_volume_sector_size(*drives[letter]);
    return size;
}

Drive* mapped(uint8_t letter) {
    return letter < drive_letters ? drives[letter].get() : nullptr;
}

void fail_dos(Registers& r, uint8_t status) {
    r.carry = true;
    r.ax = static_cast<uint16_t>(status << 8 | dos_error_code(status));
}

// A sector write: into the journal first (read-only drives make none), then
// the write protection is checked so that every drive answers it alike, and
// what the drive answered goes into the journal after it.
template <typename Write>
uint8_t journaled_write(uint8_t letter, const SectorRoute& route, uint64_t offset, uint8_t* buffer,
                        size_t length, Write write) {
    Drive& drive = *drives[letter];
    const JournaledWrite record =
        journal_sector_write(letter, drive, route, offset, buffer, length);
    if (!record.may_write) return status_write_fault;
    const uint8_t status = drive.read_only() ? status_write_protected : write(drive);
    finish_journaled_write(record, status);
    return status;
}

// One sector's transfer by its byte offset.
uint8_t transfer(uint8_t letter, bool writing, const SectorRoute& route, uint64_t offset,
                 uint8_t* buffer, size_t length) {
    if (!writing) return drives[letter]->read(offset, buffer, length);
    forget_image_write_refusal();
    return journaled_write(letter, route, offset, buffer, length,
                           [&](Drive& drive) { return drive.write(offset, buffer, length); });
}

// The sectors an absolute transfer names: CX and DX with the buffer, or
// the packet that CX = FFFFh points to.
struct AbsoluteRequest {
    uint32_t first_sector = 0, count = 0;
    uint8_t* buffer = nullptr;
    uint16_t sector_bytes = 0;
};

AbsoluteRequest absolute_request(const Registers& r) {
    if (r.cx != 0xFFFF) return {r.dx, r.cx, static_cast<uint8_t*>(r.pointer)};
    const auto* packet = static_cast<const DiskIoPacket*>(r.pointer);
    if (packet == nullptr) return {};
    return {packet->first_sector, packet->count, static_cast<uint8_t*>(packet->buffer),
            packet->sector_bytes};
}

void absolute_transfer(Registers& r, bool writing) {
    detail::enter_service(detail::Service::work);
    uint8_t letter = low(r.ax);
    Drive* drive = mapped(letter);
    if (drive == nullptr) return fail_dos(r, status_time_out);
    const AbsoluteRequest q = absolute_request(r);
    if (q.buffer == nullptr) return fail_dos(r, status_bad_command);
    uint16_t size = dos_sector_size(letter);
    if (q.count > 1 && q.sector_bytes != 0 && q.sector_bytes != size)
        return fail_dos(r, status_bad_command);
    r.carry = false;
    r.ax = 0;
    // A read of many sectors is one drive transfer; only when it fails are
    // they read one by one, so that the status is the first failing one's.
    if (!writing && q.count > 1 &&
        drive->read_run(uint64_t{q.first_sector} * size, q.buffer, size_t{q.count} * size) ==
            status_ok)
        return;
    for (uint32_t i = 0; i < q.count; ++i) {
        uint64_t sector = uint64_t{q.first_sector} + i;
        uint8_t* at = q.buffer + uint64_t{i} * size;
        // A read goes straight to the drive: only a write needs the route
        // for its journal record.
        uint8_t status;
        if (writing) {
            SectorRoute route{.logical = true, .logical_sector = static_cast<uint32_t>(sector)};
            status = transfer(letter, true, route, sector * size, at, size);
        } else {
            status = drive->read(sector * size, at, size);
        }
        if (writing && sector == 0) dos_sector_sizes[letter] = 0;
        if (status != status_ok) return fail_dos(r, status);
    }
}

void bios_result(Registers& r, uint8_t status, uint8_t transferred) {
    r.carry = status != status_ok;
    r.ax = static_cast<uint16_t>(status << 8 | transferred);
}

struct DisketteGeometry {
    uint16_t sector_size;
    uint8_t first_sector, last_sector, heads;
};

// The geometry of the parameter table in force; false when there is none
// the BIOS can use.
bool diskette_geometry(DisketteGeometry& g) {
    auto* table = static_cast<const uint8_t*>(detail::vector_at(diskette_vector));
    if (table == nullptr || table[3] > largest_size_code) return false;
    g = {static_cast<uint16_t>(128 << table[3]), table[11], table[4], table[12]};
    return true;
}

// A sector by its ID on a drive that keeps the IDs of each track; a write
// is journaled as in transfer().
uint8_t transfer_by_id(uint8_t letter, bool writing, const SectorAddress& at, uint8_t* buffer) {
    if (!writing) return drives[letter]->transfer_sector(false, at, buffer);
    SectorRoute route{.logical = false,
                      .side = at.head,
                      .track = at.track,
                      .sector = at.sector_id,
                      .by_id = true,
                      .size_code = at.size_code};
    return journaled_write(letter, route, 0, buffer, size_t{128} << at.size_code,
                           [&](Drive& drive) { return drive.transfer_sector(true, at, buffer); });
}

void bios_transfer(Registers& r, bool writing) {
    uint8_t letter = low(r.dx);
    uint8_t head = high(r.dx), track = high(r.cx), sector = low(r.cx), count = low(r.ax);
    DisketteGeometry g{};
    if (letter >= 0x80 || count == 0 || r.pointer == nullptr || !diskette_geometry(g))
        return bios_result(r, status_bad_command, 0);
    Drive* drive = mapped(letter);
    if (drive == nullptr) return bios_result(r, status_time_out, 0);
    auto* buffer = static_cast<uint8_t*>(r.pointer);
    uint32_t per_track = g.last_sector >= g.first_sector ? g.last_sector - g.first_sector + 1 : 0;
    auto size_code = static_cast<uint8_t>(std::countr_zero(g.sector_size) - 7);
    for (uint8_t i = 0; i < count; ++i) {
        unsigned s = sector + i;
        if (drive->keeps_sector_ids()) {
            SectorAddress at{head, track, static_cast<uint8_t>(s), size_code};
            uint8_t status = transfer_by_id(letter, writing, at, buffer + i * g.sector_size);
            if (writing && head == 0 && track == 0) dos_sector_sizes[letter] = 0;
            if (status != status_ok) return bios_result(r, status, i);
            continue;
        }
        if (s < g.first_sector || s > g.last_sector || head >= g.heads)
            return bios_result(r, status_sector_not_found, i);
        uint64_t index = (uint64_t{track} * g.heads + head) * per_track + (s - g.first_sector);
        uint64_t offset = index * g.sector_size;
        SectorRoute route{
            .logical = false, .side = head, .track = track, .sector = static_cast<uint16_t>(s)};
        uint8_t status =
            transfer(letter, writing, route, offset, buffer + i * g.sector_size, g.sector_size);
        if (writing && offset == 0) dos_sector_sizes[letter] = 0;
        if (status != status_ok) return bios_result(r, status, i);
    }
    bios_result(r, status_ok, count);
}

void bios_reset(Registers& r) {
    uint8_t letter = low(r.dx);
    if (letter >= 0x80) return bios_result(r, status_bad_command, 0);
    bios_result(r, mapped(letter) != nullptr ? status_ok : status_time_out, 0);
}

}  // namespace

void int25_absolute_read(Registers& r) {
    absolute_transfer(r, false);
}
void int26_absolute_write(Registers& r) {
    absolute_transfer(r, true);
}

void int13_disk(Registers& r) {
    detail::enter_service(detail::Service::work);
    switch (high(r.ax)) {
        case 0x00:
            return bios_reset(r);
        case 0x02:
            return bios_transfer(r, false);
        case 0x03:
            return bios_transfer(r, true);
        default:
            return bios_result(r, status_bad_command, 0);
    }
}

void map_drive(int letter_index, std::unique_ptr<Drive> drive) {
    if (letter_index < 0 || letter_index >= drive_letters) return;
    drives[letter_index] = std::move(drive);
    dos_sector_sizes[letter_index] = 0;
}

Drive* drive_at(int letter_index) {
    return letter_index >= 0 && letter_index < drive_letters ? drives[letter_index].get() : nullptr;
}

namespace detail {

void disc_reset() {
    dos_sector_sizes.fill(0);
}

void reset_discs() {
    for (auto& d : drives) d.reset();
    dos_sector_sizes.fill(0);
}

}  // namespace detail

}  // namespace pc
