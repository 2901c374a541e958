// Sector patches: the changed runs of bytes of some logical sectors, old
// and new, as a readable text that checks itself. morvane-undo exports a
// journal's writes as one and applies one; morvane-diff writes one. Pure
// text and byte work, but for saving and loading the file.
//
//   morvane patch 1
//   image floppy.img
//   sector 00000021 512
//     at 01A3 old 000000 new 58595A
//   checksum 1A2B3C4D
//
// Sector numbers and offsets are hexadecimal; the checksum is the CRC-32 of
// every byte before its line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PatchRun {
    uint32_t offset = 0;
    std::vector<uint8_t> old_bytes, new_bytes;  // the same length
};

struct PatchedSector {
    uint64_t logical_sector = 0;
    uint32_t size = 0;  // bytes in the sector
    std::vector<PatchRun> runs;
};

struct SectorPatch {
    std::string image;  // what it was made from, for the reader
    std::vector<PatchedSector> sectors;
};

// The runs where `old_bytes` and `new_bytes` (one sector each) differ; runs
// a few equal bytes apart are joined.
PatchedSector patched_sector(uint64_t logical_sector, const std::vector<uint8_t>& old_bytes,
                             const std::vector<uint8_t>& new_bytes);

std::string patch_text(const SectorPatch& patch);
// False with `error` naming the line when the text is not a whole patch
// whose checksum holds.
bool parse_patch(const std::string& text, SectorPatch& patch, std::string& error);

bool save_patch(const std::string& path, const SectorPatch& patch, std::string& error);
bool load_patch(const std::string& path, SectorPatch& patch, std::string& error);

// Applies the runs of `sector` to `bytes` (its contents). With `check`, first
// compares every old run: false with `error` naming the first mismatch, and
// `bytes` left alone.
bool apply_runs(const PatchedSector& sector, std::vector<uint8_t>& bytes, bool check,
                std::string& error);
