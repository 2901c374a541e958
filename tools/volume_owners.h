// What each logical sector of a FAT volume holds, by name: the boot sector
// and reserved sectors, a FAT copy, the root directory, or the path of the
// live file or directory whose cluster chain holds it. Reads the volume
// through a drive; writes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/drive.h"
#include "state/volume_kind.h"

class VolumeOwners {
  public:
    // Reads the boot sector, the first FAT and the directory tree. False when
    // the drive holds no FAT volume it can read (owners are then unknown).
    bool load(pc::Drive& drive);
    // "DOCS\LETTER.TXT", "FAT 1", "root directory", "boot sector",
    // "reserved sectors", or "(free)" for a data sector no live file holds.
    std::string owner_of(uint64_t logical_sector) const;

  private:
    bool read_fat(pc::Drive& drive);
    uint32_t next_cluster(uint32_t cluster) const;
    void walk_directory(pc::Drive& drive, uint32_t first_cluster, const std::string& path,
                        int depth);
    void walk_root(pc::Drive& drive);
    void take_entries(pc::Drive& drive, const std::vector<uint8_t>& sectors,
                      const std::string& path, int depth);
    std::vector<uint8_t> read_chain(pc::Drive& drive, uint32_t first_cluster);
    void claim_chain(uint32_t first_cluster, size_t path_index);

    uint32_t sector_size_ = 512, per_cluster_ = 1, reserved_ = 1, fat_count_ = 2;
    uint32_t fat_sectors_ = 0, root_entries_ = 0, root_cluster_ = 0;
    uint64_t first_data_ = 0, clusters_ = 0;
    VolumeKind kind_ = VolumeKind::fat12;
    std::vector<uint8_t> fat_;
    std::vector<std::string> paths_;       // every live file and directory
    std::vector<uint32_t> cluster_owner_;  // 1 + index into paths_, 0 none
};
