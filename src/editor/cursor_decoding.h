// Row 20 during an edit pass: what the byte under the cursor means on a
// directory or FAT sector of an MS-DOS disc. Reads DiscState, the
// SectorBuffer, the FAT copy and the directory flags; writes row 20 only.
#pragma once
#include <cstdint>

// Works out, once per pass, whether the sector on show is one to decode.
void start_cursor_decoding();
// Rewrites row 20 for the byte at `offset` of the section on show (`nibble`
// and `pane` as the edit cursor has them); nothing on other sectors.
void show_cursor_decoding(uint16_t offset, uint16_t nibble, uint16_t pane);
// Forgets the pass's decoding and that row 20 holds one (start-up and tests).
void reset_cursor_decoding();
