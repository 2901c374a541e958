// The pool the FileRecords come from: blocks taken from the allocation seam,
// each twice the size of the one before (from one record up to 4,096), all
// released in one step. Owns only its blocks; the records' contents and
// their list belong to the directory collection.
#pragma once

struct FileRecord;

// Room for one more record (uninitialised), or null when memory ran out.
FileRecord* take_file_record();
// Releases every block; the records taken are gone.
void release_file_record_pool();
