// Fuzz target: floppy containers through the whole container path, libdsk in
// its reader process included. Properties: the editor's process survives
// whatever the file holds; a refused container says why; a drive that opens
// reads its first track by sector ID and its DOS route inside its size; a
// write either fails or leaves a container that opens again, and a failed
// write leaves the file as it was.
//
// Input: one byte choosing the format, then the container's bytes (up to
// 1 MB). The seeds in fuzz/corpus/container are a two-track container of
// each format libdsk writes, made by libdsk from a hand-written IMD, and the
// hostile containers of the tests.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_run.h"
#include "media/drive.h"
#include "media/drive_mapping.h"

namespace {

constexpr size_t largest_container = 1 << 20;
constexpr const char* formats[] = {"imd",  "edsk", "dsk",  "tele",     "copyqm",
                                   "ldbs", "qrst", "ydsk", "apridisk", "sap"};

// The container is a file of its own in a folder of its own: a commit
// renames a new file over it.
const std::string& container_path() {
    static const std::string path = [] {
        char folder[] = "/tmp/morvane-fuzz-XXXXXX";
        return std::string(::mkdtemp(folder) != nullptr ? folder : "/tmp") + "/disc";
    }();
    return path;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void exercise(pc::Drive& drive) {
    std::vector<uint8_t> sector(8192);
    pc::TrackGeometry g{};
    if (drive.first_track_geometry(g)) {
        for (unsigned id = g.first_sector; id < g.first_sector + g.sectors && id < 256u; ++id) {
            uint8_t code = 0;
            while (code < 6 && (128u << code) < g.sector_size) ++code;
            pc::SectorAddress at{0, 0, static_cast<uint8_t>(id), code};
            drive.transfer_sector(false, at, sector.data());
        }
    }
    const uint64_t size = drive.size();
    if (size >= 512) {
        drive.read(0, sector.data(), 512);
        drive.read(size - 512, sector.data(), 512);
    }
    fuzz::require(drive.read(size, sector.data(), 1) == pc::status_sector_not_found,
                  "a read past the end fails");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > largest_container) return 0;
    const char* format = formats[data[0] % std::size(formats)];
    const std::string& path = container_path();
    const std::vector<uint8_t> original(data + 1, data + size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(original.data()),
                  static_cast<std::streamsize>(original.size()));
    }
    const std::string mapping = std::string(format) + ":" + path;
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(mapping), error);
    if (drive == nullptr) {
        fuzz::require(!error.empty(), "a refused container says why");
        return 0;
    }
    exercise(*drive);
    if (!drive->read_only() && drive->size() >= 512) {
        std::vector<uint8_t> sector(512, 0xA5);
        const uint8_t status = drive->write(0, sector.data(), sector.size());
        drive.reset();
        if (status != pc::status_ok) {
            fuzz::require(file_bytes(path) == original, "a failed write leaves the file as it was");
        } else {
            std::unique_ptr<pc::Drive> again =
                pc::open_drive(pc::parse_drive_mapping(mapping), error);
            fuzz::require(again != nullptr, "a written container opens again");
        }
    }
    return 0;
}
