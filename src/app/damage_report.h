// The damaged sectors named on the command line (--bad-sectors FILE), and
// the report that prints the files they hit and exits (--report IMAGE).
// Reads the named file and the drive; writes only standard output and
// standard error; never takes over the terminal.
#pragma once
#include <string>

// Reads FILE (a ddrescue map file or a badblocks list) for drive `letter`
// (0 = A). False with `message` saying why it cannot be used.
bool load_bad_sectors(const std::string& path, int letter, std::string& message);
// Recognises drive `letter` on a PC with no terminal and prints one line for
// each file, directory or system area on a damaged sector. The exit status:
// 0 printed (nothing when no damage is known), 2 the disc was refused.
int run_report(int letter);
