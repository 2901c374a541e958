// The outside judges of an exFAT image: fsck.exfat -n (exfatprogs) and
// sleuthkit's fls, icat, istat and ifind. What they say, parsed; nothing of
// the editor's own reading is used.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/exfat_volume.h"

namespace test {

struct FsckVerdict {
    int status = -1;
    std::string output;
    bool clean() const { return status == 0 && output.find(": clean.") != std::string::npos; }
};
FsckVerdict fsck_exfat(const std::string& image);

// One line of `fls -r -p -f exfat`: "r/r * 393:\tSUB/name" is a deleted
// file. sleuthkit's own entries for the bitmap and the up-case table
// ($ALLOC_BITMAP, $UPCASE_TABLE) are kept; its virtual ones ($MBR, $FAT1,
// $OrphanFiles and what lies under it) are not.
struct SleuthEntry {
    uint64_t inode = 0;
    std::string path;
    bool directory = false;
    bool deleted = false;
};
std::vector<SleuthEntry> sleuthkit_entries(const std::string& image);

// icat: the bytes of a file.
std::string sleuthkit_bytes(const std::string& image, uint64_t inode);

// The sectors istat lists for an inode (the zeros it pads the last
// cluster with left out).
std::vector<uint64_t> sleuthkit_sectors(const std::string& image, uint64_t inode);

// The owner of every cluster of a live file or directory (the root as "/")
// by istat, one process a file, several at once. `claimed_twice` lists the
// clusters two owners claim.
struct ClusterOwners {
    std::map<uint32_t, std::string> owner;
    std::vector<uint32_t> claimed_twice;
};
ClusterOwners sleuthkit_cluster_owners(const std::string& image, const ExfatBoot& boot);

// ifind -d: the inode that owns a sector (a data unit), 0 when none does.
uint64_t sleuthkit_sector_owner(const std::string& image, uint64_t sector);

}  // namespace test
