// String and byte-sequence search over the disc under a mask. Owns the search
// pattern, its length and the mask (kept for the whole run), and the buffer
// it reads runs of sectors into. Leaves the sector it stops on in the
// SectorBuffer and moves the DiscState position; sets entry_section and
// entry_offset on a match. Touches no other record.
#pragma once
#include <cstdint>

extern uint8_t search_pattern[82];
extern uint16_t pattern_length;
extern uint8_t search_mask;

// EditorCommand "search for a string": 1 when a search ran (the pass ends),
// 0 for an empty answer.
int16_t search_for_string();
// EditorCommand "search for a sequence of bytes": up to 81 byte values, then
// the search when there is at least one.
void enter_byte_sequence();
// Asks the mask, scans, and tells the user when nothing was found. Also the
// EditorCommand "search for next occurrence" with the stored pattern.
void search_disc(uint16_t length);
// Asks for the search mask (an empty answer keeps the one in use).
void ask_search_mask();
// 1 when the pattern was found (entry_section and entry_offset set) or a key
// stopped the scan, 0 at the end of the disc (the position is put back). A
// pattern that runs on from one sector into the next is not found.
int16_t scan_disc(uint16_t length);
// One step of the scan: 0 when the position is the last sector of the disc
// (nothing done); otherwise steps on, reads, redraws the status line and
// returns 1, or -1 when the read failed (reported; the SectorBuffer is not
// that sector's), or -2 when the user answered that report with Esc.
int16_t advance_and_read();

// Start values of the pattern and the mask (start-up and tests).
void reset_search_state();
