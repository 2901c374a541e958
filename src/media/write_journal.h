// The journal of the disc services' sector writes: before a drive is written,
// its old and new contents go durably into the journal of its image (see
// media/journal_file.h), and once the drive has answered, the write's outcome
// follows. Reads the drive and the environment; writes only the journal file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/drive.h"
#include "media/journal_record.h"

namespace pc {

// A sector write as the journal holds it, between its record and its outcome.
struct JournaledWrite {
    bool may_write = true;  // false: the journal cannot be written, so the sector must not be
    std::string journal;    // empty when nothing was recorded (no journal for this drive)
    uint64_t token = 0;     // names the record in its outcome record
};

// Records the write of `length` bytes at `offset` of drive `letter` (or of
// the sector a by-ID route names), reading the old contents from the drive
// first: a sector read with a CRC error on a drive that delivers its data
// keeps that data as its old contents, any other failed read is recorded as
// unreadable. The record is on stable storage before this returns.
JournaledWrite journal_sector_write(int letter, Drive& drive, const SectorRoute& route,
                                    uint64_t offset, const uint8_t* data, size_t length);

// Records how a write journal_sector_write recorded ended: `status` is the
// drive's answer, status_ok once the sector is on the disc. Any other status
// (write-protected, a deleted image, a write fault, a container commit that
// failed) marks the write as not made: it is not listed as a write and never
// blocks an undo. A drive's write must therefore fail whenever its data did
// not land. If the program stops before this call the write is unconfirmed,
// which undo handles safely (see WriteOutcome).
void finish_journaled_write(const JournaledWrite& write, uint8_t status);

// True when the last sector write was stopped because its journal could not
// be written.
bool write_stopped_by_journal();
// Why it was stopped (a short reason, such as "the journal is not a regular
// file").
const std::string& journal_refusal();

// A fresh nonzero token for a record that an outcome record will follow.
uint64_t new_record_token();

// Appends the outcome record of the record `token` names. Not made durable:
// an outcome lost to a power cut leaves its write unconfirmed, which is safe.
bool append_outcome_record(const std::string& journal, uint64_t token, uint8_t status,
                           std::string& error);

}  // namespace pc
