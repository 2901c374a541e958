// Row 20 while the disc on show is compared with another drive: how the
// sector on show differs from that drive's copy. Reads the Comparison and
// the SectorBuffer; writes row 20 only.
#pragma once

// Writes "differs from drive B in 14 bytes (first at 01A3)" (or that the
// other drive could not read the sector) on row 20 and returns true; blanks
// a line left from before and returns false when the sector is the same or
// not compared.
bool show_difference_line();
// Forgets that row 20 holds a line (start-up and tests).
void reset_difference_line();
