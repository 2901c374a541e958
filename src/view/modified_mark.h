// The "Modified" mark on the title row: shown while the SectorBuffer differs
// from the sector as it was read or last written, and whether another program
// has changed that sector on the disc since. Owns a copy of those bytes;
// writes only the mark's cells of the title row.
#pragma once

// Takes the SectorBuffer as it now stands as the sector's contents on the disc
// (after a read, or after a successful write of the sector on show).
void remember_sector_as_read();

// Shows the mark when the SectorBuffer holds edits, and removes it once it
// does not.
void show_modified_mark();

// Reads the sector at the DiscState position again: true when the disc now
// holds other bytes than were read (another program wrote it). The
// SectorBuffer and the disc status are left as they were.
bool sector_changed_on_disc();

// Forgets the sector's contents and the mark (start-up and tests).
void reset_modified_mark();
