// Fuzz target: the sector patch reader over any text. The input is a patch
// body that is given a checksum that holds, so the fuzzer reaches the line
// reader; a patch that reads must write back as text that reads to the same
// patch, with every run inside its sector.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/journal_record.h"
#include "sector_patch.h"

namespace {

bool same(const SectorPatch& a, const SectorPatch& b) {
    if (a.image != b.image || a.sectors.size() != b.sectors.size()) return false;
    for (size_t i = 0; i < a.sectors.size(); ++i) {
        const PatchedSector &x = a.sectors[i], &y = b.sectors[i];
        if (x.logical_sector != y.logical_sector || x.size != y.size ||
            x.runs.size() != y.runs.size())
            return false;
        for (size_t k = 0; k < x.runs.size(); ++k)
            if (x.runs[k].offset != y.runs[k].offset ||
                x.runs[k].old_bytes != y.runs[k].old_bytes ||
                x.runs[k].new_bytes != y.runs[k].new_bytes)
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty() || text.back() != '\n') text += '\n';
    char line[32];
    std::snprintf(line, sizeof line, "checksum %08X\n",
                  pc::crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    SectorPatch patch;
    std::string error;
    if (!parse_patch(text + line, patch, error)) return 0;
    for (const PatchedSector& s : patch.sectors)
        for (const PatchRun& r : s.runs)
            if (r.offset + r.new_bytes.size() > s.size || r.old_bytes.size() != r.new_bytes.size())
                std::abort();
    SectorPatch again;
    if (!parse_patch(patch_text(patch), again, error) || !same(patch, again)) std::abort();
    return 0;
}
