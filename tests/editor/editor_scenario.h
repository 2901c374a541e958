// Shared pieces of the editor and start-up scenario tests: key scan codes,
// small disc layouts, and a temporary working directory for key files.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/key_input.h"
#include "platform/key_codes.h"
#include "support/disc_builder.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"

namespace test {

// Scan codes of the extended keys the editor binds by default.
namespace scan {
constexpr uint8_t f1 = 0x3B, alt_h = 0x23, alt_w = 0x11, alt_p = 0x19;
constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B;
constexpr uint8_t right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51;
constexpr uint8_t insert = 0x52, del = 0x53;
}  // namespace scan

// A DOS disc of any sector size and geometry (one FAT sector, a small root).
inline std::vector<uint8_t> dos_disc(uint16_t bytes_per_sector, uint16_t sectors_per_track,
                                     uint16_t heads, uint16_t total_sectors) {
    DiscLayout layout;
    layout.bytes_per_sector = bytes_per_sector;
    layout.sectors_per_track = sectors_per_track;
    layout.heads = heads;
    layout.total_sectors = total_sectors;
    layout.sectors_per_cluster = 1;
    layout.sectors_per_fat = bytes_per_sector >= 512 ? 2 : 8;
    layout.root_entries = bytes_per_sector / 32 * 4;
    return DiscBuilder(layout).build();
}

inline std::vector<uint8_t> floppy_360() {
    return DiscBuilder::floppy_360().build();
}

// The row as text with trailing blanks removed.
inline std::string trimmed(const std::string& row) {
    const size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

// Whether every row of the screen from `first_row` on is blank.
inline bool rows_blank(const Scenario& s, int first_row = 0) {
    for (int r = first_row; r < 25; ++r)
        if (!trimmed(s.row(r)).empty()) return false;
    return true;
}

// Runs a test inside a fresh temporary directory (the key file's home) and
// goes back to the old working directory afterwards.
class TemporaryDirectory : public test::ScratchDirectory {
  public:
    TemporaryDirectory() : ScratchDirectory("keys", work_inside) {}

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::FILE* file = std::fopen(this->file(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

// A key definition file: the magic, then `codes` (at most 29 KeyCodes).
inline std::vector<uint8_t> key_file(const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> bytes = text("MRV-QX");
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

// The 29 built-in KeyCodes with entry `command` bound to `code`.
inline std::vector<uint8_t> key_file_binding(int command, uint8_t code) {
    std::vector<uint8_t> codes(default_key_table.begin(), default_key_table.end());
    codes[command] = code;
    return key_file(codes);
}

}  // namespace test
