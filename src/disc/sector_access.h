// One-sector transfers between the disc and the SectorBuffer at the DiscState
// position: through DOS by logical sector number on MS-DOS discs, through the
// BIOS by head, track and sector otherwise. Owns the BiosDiskRequest and the
// private diskette parameter table; records every status in DiscState.
#pragma once
#include <cstdint>

struct BiosDiskRequest {
    uint16_t drive = 0;
    uint16_t head = 0;
    uint16_t track = 0;
    uint16_t sector = 0;
    uint16_t count = 0;
    uint8_t* buffer = nullptr;
};

// The private copy of the diskette parameter table. Bytes 0-10 are the
// published layout (3: sector size code, 4: last sector number); 11 holds the
// first sector number and 12 the number of heads for the virtual BIOS.
struct DiscParameterTable {
    uint8_t bytes[13] = {};
};

extern BiosDiskRequest bios_disk_request;
extern DiscParameterTable disc_parameter_table;

// Reads the sector at the DiscState position into the SectorBuffer: 0, or -1
// with the status in last_disc_error.
int16_t read_current_sector();
// Writes the SectorBuffer to the sector at the DiscState position: 0 or -1.
int16_t write_current_sector();
// Reads `count` sectors from logical sector `logical_sector` of drive `drive`
// (0 for A) through DOS into `buffer`, laid out by the disc's sector size:
// the status word, 0 when read. More than one sector is read only when DOS
// reads the volume with that size (one sector may be up to
// sector_buffer_size bytes). Leaves DiscState as it was.
uint16_t read_drive_sectors(uint16_t drive, uint32_t logical_sector, uint16_t count,
                            uint8_t* buffer);
// True when the last write failed because the undo journal could not be
// written (the sector was left as it was).
bool write_stopped_by_journal();
// Why the last write was refused when the host said why (the journal could
// not be written, the image file was deleted or replaced); else empty.
const char* write_refusal();
// Resets the disc system through the BIOS.
void reset_disc_system();
// Copies the DiscState geometry into the private diskette parameter table and
// resets the disc system.
void set_disc_parameters();
// Points the diskette parameter vector at the private table (install) or
// back at the one it replaced.
void hook_disc_parameter_table(bool install);
// Tells DOS to flush its disc buffers.
void dos_disc_reset();

// CH and CL of a BIOS transfer: CH = track bits 0-7, CL = track bits 8-9 in
// bits 6-7 ORed with the low byte of the sector number.
struct TrackSectorRegisters {
    uint8_t ch;
    uint8_t cl;
};
TrackSectorRegisters pack_track_sector(uint16_t track, uint16_t sector);

// Start values of the request and the table (tests).
void reset_sector_access_state();
