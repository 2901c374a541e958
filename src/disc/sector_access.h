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

int16_t read_current_sector();
int16_t write_current_sector();
uint32_t logical_sector_of_position();
void reset_disc_system();
void set_disc_parameters();
void hook_disc_parameter_table(bool install);
void dos_disc_reset();

// CH and CL of a BIOS transfer: CH = track bits 0-7, CL = track bits 8-9 in
// bits 6-7 ORed with the low byte of the sector number.
struct TrackSectorRegisters {
    uint8_t ch;
    uint8_t cl;
};
TrackSectorRegisters pack_track_sector(uint16_t track, uint16_t sector);

void reset_sector_access_state();
