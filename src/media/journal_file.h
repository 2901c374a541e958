// Where the write journal of an image lives on the host, and its file work:
// appending a record durably and reading every record back. Reads the
// environment (MORVANE_JOURNAL, XDG_STATE_HOME, HOME); touches no PC state.
//
//   MORVANE_JOURNAL=off    no journal
//   MORVANE_JOURNAL=DIR    journals in DIR
//   otherwise              $XDG_STATE_HOME/morvane, else ~/.local/state/morvane
#pragma once
#include <string>

#include "media/journal_record.h"

namespace pc {

// The folder journals go to; empty when the journal is turned off.
std::string journal_directory();

// The path of the journal of the image `path` (made canonical first), in
// `directory`: the image's own name and a short hash of its canonical path,
// floppy.img-1a2b3c4d.journal. A name too long for a file name is cut to 200
// bytes before the hash.
std::string journal_path(const std::string& directory, const std::string& path);

// The image's absolute path with links resolved; `path` itself when it
// cannot be resolved.
std::string canonical_path(const std::string& path);

// Appends one record and returns once it is on stable storage (unless not
// `durable`), creating the folder and the file when needed. False with
// `error` (a short reason) set when it cannot, and when the folder is not
// the user's own or others may write to it, or the journal is a link or
// anything but a regular file.
bool append_journal_record(const std::string& journal, const JournalRecord& record,
                           std::string& error, bool durable = true);

// True when the file at `path` (links followed) begins with a journal record
// that checks: some image's undo history, whatever its name.
bool holds_journal(const std::string& path);

// Every checked record of a journal; a journal that does not exist has none,
// one that is a link or not a regular file is refused.
bool read_journal(const std::string& journal, JournalScan& scan, std::string& error);

}  // namespace pc
