// Comparing the disc on show with another drive, logical sector by logical
// sector: the drive asked for, that drive's copy of the sector on show, and
// the scan to the next sector that differs. Reads sectors of both drives;
// the scan moves the DiscState position; writes only the Comparison and the
// SectorBuffer (the scan's reads).
#pragma once
#include <cstdint>

// EditorCommand "compare with another drive": asks a drive letter (an empty
// answer ends the comparison). 1 when the comparison changed (the pass
// ends), 0 otherwise. Only on MS-DOS discs.
int16_t ask_compare_drive();
// Reads the compared drive's copy of the sector on show into the Comparison
// (nothing while not comparing, or past the end of the shorter drive).
void load_compared_sector();
// The scan behind it: 1 at a differing sector (the view's entry on its first
// differing byte) or when a key stopped it, 0 at the end of the comparison
// (the position is put back).
int16_t scan_for_difference();
// EditorCommand "go to next differing sector": steps on from the sector on
// show to the next one whose bytes differ from the compared drive's copy,
// stopping at a key. 1 when the scan ran (the pass ends), 0 when there is
// no comparison.
int16_t go_to_next_difference();
