// Volumes made by the host's tools for the large-volume tests: sparse images
// from mkfs.fat filled by mcopy (a spacer file first, so that the files
// under test lie past sector 65,535), the byte offsets grep finds, the
// chains mshowfat gives. Touches only files in its own scratch folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/logical_sector.h"
#include "support/host_command.h"

namespace test {

class VolumeFolder {
  public:
    VolumeFolder() {
        char name[] = "/tmp/morvane-volumes-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~VolumeFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    VolumeFolder(const VolumeFolder&) = delete;
    VolumeFolder& operator=(const VolumeFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Runs a shell script in the folder with mtools quiet; its output on failure.
    CommandRun shell(const std::string& script) const {
        return run_command("cd '" + path_ +
                           "' && export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null && " + script);
    }

  private:
    std::string path_;
};

// Puts the test tree on the volume at byte `offset` of `image`: a spacer
// (34 MB unless told), then SUB\DEEP.TXT (its text begins with `marker`) and the
// 70,000-byte SUB\BIG.BIN. The image is made sparse again afterwards where
// the file system can punch holes.
inline std::string fill_script(const std::string& image, const std::string& marker,
                               uint64_t offset = 0, uint64_t spacer_bytes = 34000000) {
    std::string target = "'" + image + (offset ? "@@" + std::to_string(offset) : "") + "'";
    return "set -e; rm -rf tree; mkdir -p tree/SUB; head -c " + std::to_string(spacer_bytes) +
           " /dev/zero > tree/SPACER.BIN; "
           "printf '" +
           marker +
           " and the rest' > tree/SUB/DEEP.TXT; "
           "head -c 70000 /dev/urandom > tree/SUB/BIG.BIN; "
           "mcopy -i " +
           target + " tree/SPACER.BIN ::; mcopy -s -i " + target + " tree/SUB ::; fallocate -d '" +
           image + "' 2>/dev/null || true";
}

// The byte offset in the image of the first occurrence of `text` in the
// 64 MB from byte `from` (where the test files lie; the rest is zeros), or -1.
inline int64_t grep_offset(const VolumeFolder& folder, const std::string& image,
                           const std::string& text, uint64_t from = 0) {
    CommandRun run = folder.shell("tail -c +" + std::to_string(from + 1) + " '" + image +
                                  "' | head -c 67108864 | grep -m 1 -obUaF '" + text + "'");
    long long offset = -1;
    if (std::sscanf(run.output.c_str(), "%lld:", &offset) != 1) return -1;
    return offset + static_cast<int64_t>(from);
}

// The clusters mshowfat lists for a file: "<8-9> <12>" is 8, 9, 12.
inline std::vector<uint32_t> fat_chain(const VolumeFolder& folder, const std::string& image,
                                       const std::string& path) {
    std::string ranges = folder.shell("mshowfat -i '" + image + "' '" + path + "'").output;
    std::vector<uint32_t> chain;
    for (size_t at = ranges.find('<'); at != std::string::npos; at = ranges.find('<', at + 1)) {
        unsigned first = 0, last = 0;
        int got = std::sscanf(ranges.c_str() + at, "<%u-%u>", &first, &last);
        if (got == 1) last = first;
        for (unsigned c = first; c <= last; ++c) chain.push_back(c);
    }
    return chain;
}

// The volume's sector count from its boot sector (16-bit field, else 32-bit).
inline uint32_t boot_sector_total(const VolumeFolder& folder, const std::string& image,
                                  uint64_t offset = 0) {
    std::string out =
        folder
            .shell("od -An -tu2 -j " + std::to_string(offset + 0x13) + " -N2 '" + image +
                   "'; od -An -tu4 -j " + std::to_string(offset + 0x20) + " -N4 '" + image + "'")
            .output;
    unsigned small = 0, large = 0;
    std::sscanf(out.c_str(), "%u %u", &small, &large);
    return small != 0 ? small : large;
}

// The data clusters fsck.fat counts on the volume ("n/CLUSTERS clusters").
inline uint32_t cluster_count(const VolumeFolder& folder, const std::string& image) {
    std::string out = folder.shell("fsck.fat -n '" + image + "'").output;
    size_t end = out.find(" clusters");
    size_t slash = out.rfind('/', end);
    if (end == std::string::npos || slash == std::string::npos) return 0;
    return static_cast<uint32_t>(std::stoul(out.substr(slash + 1, end - slash - 1)));
}

// A little-endian number of `bytes` bytes at byte `offset` of a file, read or
// written in place.
inline uint32_t read_le(const std::string& path, uint64_t offset, int bytes = 4) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    uint8_t b[4] = {};
    in.read(reinterpret_cast<char*>(b), bytes);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
}

inline void write_le(const std::string& path, uint64_t offset, uint32_t value, int bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i)));
}

}  // namespace test
