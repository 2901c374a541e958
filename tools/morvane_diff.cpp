// morvane-diff: compares two images (or partitions of them) logical sector
// by logical sector, and prints the runs of differing sectors with what owns
// each run on the first image, or writes them as a patch.
//
//   morvane-diff [--patch PATCH] IMAGE1 IMAGE2
//
// The images are named as the editor maps drives ([ro:][TYPE:]PATH[@N]).
// Exit status as cmp's: 0 the same, 1 they differ (or one is shorter), 2
// an image cannot be opened or read, or bad usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/drive.h"
#include "media/drive_mapping.h"
#include "sector_patch.h"
#include "state/boot_sector.h"
#include "state/little_endian.h"
#include "volume_owners.h"

namespace {

constexpr int status_same = 0;
constexpr int status_differ = 1;
constexpr int status_trouble = 2;
constexpr size_t chunk_bytes = size_t{1} << 20;

const char usage_text[] =
    "usage: morvane-diff [--patch PATCH] IMAGE1 IMAGE2\n"
    "\n"
    "Prints the runs of logical sectors that differ between the two images, each\n"
    "with the file (or the FAT, the root directory ...) that holds it on IMAGE1.\n"
    "With --patch, writes them to PATCH instead, for morvane-undo apply.\n"
    "Images are named as for the editor: [ro:][TYPE:]PATH[@N].\n"
    "Exit status: 0 the same, 1 they differ, 2 trouble.\n";

struct Options {
    std::string first, second, patch;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "morvane-diff: %s\n", message.c_str());
    return status_trouble;
}

bool parse_options(int argc, char** argv, Options& o, int& status) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            status = status_same;
            return false;
        }
        if (a == "--version") {
            std::printf("morvane-diff %s\n", MORVANE_VERSION);
            status = status_same;
            return false;
        }
        if (a == "--patch" && i + 1 < argc)
            o.patch = argv[++i];
        else
            names.push_back(a);
    }
    if (names.size() != 2) {
        std::fputs(usage_text, stderr);
        status = status_trouble;
        return false;
    }
    o.first = names[0];
    o.second = names[1];
    return true;
}

std::unique_ptr<pc::Drive> open_image(const std::string& name, std::string& error) {
    pc::DriveMapping mapping = pc::parse_drive_mapping(name);
    mapping.read_only = true;
    return pc::open_drive(mapping, error);
}

// The first image's sector size from its boot sector; 512 for anything else.
uint32_t sector_size_of(pc::Drive& drive) {
    uint8_t field[2];
    if (drive.read(boot_bytes_per_sector, field, sizeof field) != pc::status_ok) return 512;
    const uint32_t size = le16(field);
    return is_sector_size(size) ? size : 512;
}

// Reads up to `length` bytes at `offset`; a short last piece of the drive
// (less than `length` left) is read as far as it goes.
bool read_piece(pc::Drive& drive, uint64_t offset, uint8_t* bytes, size_t length) {
    return drive.read(offset, bytes, length) == pc::status_ok;
}

// The logical sectors that differ in the first `sectors` sectors of both.
bool differing_sectors(pc::Drive& a, pc::Drive& b, uint32_t sector_size, uint64_t sectors,
                       std::vector<uint64_t>& found, std::string& error) {
    std::vector<uint8_t> left(chunk_bytes), right(chunk_bytes);
    const uint64_t per_chunk = chunk_bytes / sector_size;
    for (uint64_t first = 0; first < sectors; first += per_chunk) {
        const uint64_t count = std::min(per_chunk, sectors - first);
        const size_t length = static_cast<size_t>(count * sector_size);
        const uint64_t offset = first * sector_size;
        if (!read_piece(a, offset, left.data(), length) ||
            !read_piece(b, offset, right.data(), length)) {
            error = "cannot read logical sector " + std::to_string(first) + " onwards";
            return false;
        }
        if (std::memcmp(left.data(), right.data(), length) == 0) continue;
        for (uint64_t k = 0; k < count; ++k)
            if (std::memcmp(left.data() + k * sector_size, right.data() + k * sector_size,
                            sector_size) != 0)
                found.push_back(first + k);
    }
    return true;
}

void print_runs(pc::Drive& first, const std::vector<uint64_t>& sectors, uint64_t total) {
    VolumeOwners owners;
    const bool named = owners.load(first);
    const int digits = total > 0x10000 ? 8 : 4;
    std::string out;
    char line[48];
    for (size_t i = 0; i < sectors.size();) {
        const std::string owner = named ? owners.owner_of(sectors[i]) : "";
        size_t j = i + 1;
        while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 &&
               (!named || owners.owner_of(sectors[j]) == owner))
            ++j;
        std::snprintf(line, sizeof line, "%0*llX-%0*llX", digits,
                      static_cast<unsigned long long>(sectors[i]), digits,
                      static_cast<unsigned long long>(sectors[j - 1]));
        out += line;
        if (named) out += "  " + owner;
        out += "\n";
        i = j;
    }
    std::fputs(out.c_str(), stdout);
}

// The differing sectors as a patch that turns the first image into the second.
bool write_patch(const Options& o, pc::Drive& a, pc::Drive& b, uint32_t sector_size,
                 const std::vector<uint64_t>& sectors, std::string& error) {
    SectorPatch patch;
    patch.image = o.first;
    std::vector<uint8_t> old_bytes(sector_size), new_bytes(sector_size);
    for (uint64_t s : sectors) {
        if (a.read(s * sector_size, old_bytes.data(), sector_size) != pc::status_ok ||
            b.read(s * sector_size, new_bytes.data(), sector_size) != pc::status_ok) {
            error = "cannot read logical sector " + std::to_string(s);
            return false;
        }
        patch.sectors.push_back(patched_sector(s, old_bytes, new_bytes));
    }
    return save_patch(o.patch, patch, error);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = status_same;
    if (!parse_options(argc, argv, o, status)) return status;
    std::string error;
    std::unique_ptr<pc::Drive> a = open_image(o.first, error);
    if (a == nullptr) return fail(error);
    std::unique_ptr<pc::Drive> b = open_image(o.second, error);
    if (b == nullptr) return fail(error);

    const uint32_t sector_size = sector_size_of(*a);
    const uint64_t sectors_a = a->size() / sector_size, sectors_b = b->size() / sector_size;
    const uint64_t sectors = std::min(sectors_a, sectors_b);
    std::vector<uint64_t> found;
    if (!differing_sectors(*a, *b, sector_size, sectors, found, error)) return fail(error);
    if (sectors_a != sectors_b)
        std::fprintf(stderr, "morvane-diff: %s is shorter: %llu of %llu sectors compared\n",
                     sectors_a < sectors_b ? o.first.c_str() : o.second.c_str(),
                     static_cast<unsigned long long>(sectors),
                     static_cast<unsigned long long>(std::max(sectors_a, sectors_b)));
    if (!o.patch.empty()) {
        if (!write_patch(o, *a, *b, sector_size, found, error)) return fail(error);
    } else {
        print_runs(*a, found, sectors);
    }
    return found.empty() && sectors_a == sectors_b ? status_same : status_differ;
}
