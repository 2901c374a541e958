// One-sector transfers at the DiscState position: DOS absolute read/write by
// logical sector number on MS-DOS discs, the BIOS disk service by head,
// track and sector otherwise; and the private diskette parameter table.
#include "disc/sector_access.h"

#include <bit>
#include <cstring>

#include "media/image_guard.h"
#include "media/write_journal.h"
#include "pc/pc.h"
#include "platform/clock.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"

BiosDiskRequest bios_disk_request = {.buffer = sector_buffer};
DiscParameterTable disc_parameter_table;

namespace {

constexpr uint8_t parameter_vector = 0x1E;
constexpr uint16_t status_invalid_request = 0x0100;
// Diskette drives take the whole track in CH, so only tracks 0-255 can be
// addressed on the BIOS route.
constexpr uint16_t highest_bios_track = 255;

void* saved_parameter_vector = nullptr;
bool parameter_table_installed = false;

// Sectors of `drive` through DOS absolute read or write.
uint16_t dos_drive_transfer(bool write, uint16_t drive, uint32_t logical_sector, uint16_t count,
                            uint8_t* buffer) {
    // The packet form for every volume: its sector number is 32-bit, so a
    // small volume and one of more than 65,535 sectors take the same path.
    pc::DiskIoPacket packet{logical_sector, count, buffer, disc.geometry.bytes_per_sector};
    pc::Registers r;
    r.ax = static_cast<uint8_t>(drive);
    r.cx = 0xFFFF;
    r.pointer = &packet;
    if (write)
        pc::int26_absolute_write(r);
    else
        pc::int25_absolute_read(r);
    return r.carry ? r.ax : 0;
}

uint16_t dos_transfer(bool write) {
    return dos_drive_transfer(write, disc.position.drive, logical_sector_of_position(), 1,
                              sector_buffer);
}

uint16_t bios_transfer(bool write) {
    BiosDiskRequest& q = bios_disk_request;
    q.drive = disc.position.drive;
    q.head = disc.position.side;
    q.track = static_cast<uint16_t>(disc.position.track);
    q.sector = disc.position.sector;
    q.count = 1;
    if (disc.position.track > highest_bios_track) return status_invalid_request;
    TrackSectorRegisters ts = pack_track_sector(q.track, q.sector);
    pc::Registers r;
    r.ax = static_cast<uint16_t>((write ? 0x0300 : 0x0200) | (q.count & 0xFF));
    r.cx = static_cast<uint16_t>((ts.ch << 8) | ts.cl);
    r.dx = static_cast<uint16_t>(((q.head & 0xFF) << 8) | (q.drive & 0xFF));
    r.pointer = q.buffer;
    pc::int13_disk(r);
    return r.ax;
}

int16_t transfer_current_sector(bool write) {
    uint16_t status = disc.status.dos_format == 1 ? dos_transfer(write) : bios_transfer(write);
    disc.status.last_disc_error = status;
    if ((status & 0xFF00) == 0) return 0;
    reset_disc_system();
    disc.status.last_disc_failure = status;
    return -1;
}

}  // namespace

int16_t read_current_sector() {
    return transfer_current_sector(false);
}

int16_t write_current_sector() {
    return transfer_current_sector(true);
}

uint16_t read_drive_sectors(uint16_t drive, uint32_t logical_sector, uint16_t count,
                            uint8_t* buffer) {
    return dos_drive_transfer(false, drive, logical_sector, count, buffer);
}

TrackSectorRegisters pack_track_sector(uint16_t track, uint16_t sector) {
    return {static_cast<uint8_t>(track),
            static_cast<uint8_t>(((track >> 2) & 0xC0) | (sector & 0xFF))};
}

void reset_disc_system() {
    pc::Registers r;
    r.ax = 0x0000;
    r.dx = static_cast<uint8_t>(bios_disk_request.drive);
    pc::int13_disk(r);
}

void set_disc_parameters() {
    uint8_t* table = disc_parameter_table.bytes;
    // The size code: 0 for 128 bytes, doubling with each step (3 for 1,024).
    table[3] = static_cast<uint8_t>(std::countr_zero(disc.geometry.bytes_per_sector) - 7);
    table[4] = static_cast<uint8_t>(disc.geometry.sectors_per_track);
    // The virtual BIOS also reads the first sector number and the heads.
    table[11] = static_cast<uint8_t>(disc.geometry.first_sector);
    table[12] = static_cast<uint8_t>(disc.geometry.max_side + 1);
    reset_disc_system();
}

void hook_disc_parameter_table(bool install) {
    if (install == parameter_table_installed) return;
    if (install) {
        saved_parameter_vector = get_vector(parameter_vector);
        // The PC's table holds the first sector and heads after the published
        // eleven bytes, so the whole extended table is copied.
        if (saved_parameter_vector != nullptr)
            std::memcpy(disc_parameter_table.bytes, saved_parameter_vector,
                        sizeof disc_parameter_table.bytes);
        set_vector(parameter_vector, disc_parameter_table.bytes);
    } else {
        set_vector(parameter_vector, saved_parameter_vector);
    }
    parameter_table_installed = install;
}

void dos_disc_reset() {
    pc::Registers r;
    r.ax = 0x0D00;
    pc::int21_dos(r);
}

void reset_sector_access_state() {
    bios_disk_request = {.buffer = sector_buffer};
    disc_parameter_table = DiscParameterTable{};
    saved_parameter_vector = nullptr;
    parameter_table_installed = false;
}

bool write_stopped_by_journal() {
    return pc::write_stopped_by_journal();
}

const char* write_refusal() {
    if (pc::write_stopped_by_journal()) return pc::journal_refusal().c_str();
    return pc::image_write_refusal().c_str();
}
