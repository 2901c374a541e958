// The journal of the disc services' sector writes: before a drive is written,
// its old and new contents go durably into the journal of its image (see
// pc/journal_file.h). Reads the drive and the environment; writes only the
// journal file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/drive.h"
#include "pc/journal_record.h"

namespace pc {

// Records the write of `length` bytes at `offset` of drive `letter` (or of
// the sector a by-ID route names), reading the old contents from the drive
// first. True when the write may go ahead (recorded, or no journal for this
// drive); false when the journal cannot be written, and then the sector must
// not be written.
bool journal_sector_write(int letter, Drive& drive, const SectorRoute& route, uint64_t offset,
                          const uint8_t* data, size_t length);

// Tells the journal that the write it last recorded for `drive` did not
// reach the disc (the drive refused it or its commit failed).
void journal_write_failed(Drive& drive);

// True when the last sector write was stopped because its journal could not
// be written.
bool write_stopped_by_journal();

}  // namespace pc
