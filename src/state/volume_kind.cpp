/*
 * Names volume kinds and picks the FAT kind by cluster count.
 */
#include "state/volume_kind.h"

const char* volume_kind_name(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::fat12:
            return "FAT12";
        case VolumeKind::fat16:
            return "FAT16";
        case VolumeKind::fat32:
            return "FAT32";
        case VolumeKind::exfat:
            return "exFAT";
        case VolumeKind::raw:
            break;
    }
    return "";
}

// The limits belong to the larger kind: 4084 clusters give FAT12, 4085 and 65524 FAT16, 65525
// FAT32.
VolumeKind kind_of_cluster_count(uint64_t clusters) {
    if (clusters < first_fat16_cluster_count) return VolumeKind::fat12;
    return clusters < first_fat32_cluster_count ? VolumeKind::fat16 : VolumeKind::fat32;
}
