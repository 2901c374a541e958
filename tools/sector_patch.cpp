/*
 * Finds the runs of bytes that differ between two states of a sector, writes them as checksummed
 * text, reads such text back and puts the runs into a sector's bytes. patched_sector and
 * patch_text form the writing side, load_patch and parse_patch the reading side. The parser
 * verifies the checksum before it reads the lines between, then takes them in order, adding each
 * run to the sector line last seen. Both sides must agree byte for byte on the layout and on which
 * bytes the checksum covers, so a change to one needs the same change to the other.
 */
#include "sector_patch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "media/journal_record.h"
#include "state/boot_sector.h"

namespace {

// The parser demands exactly this first line, so changing it makes patches already saved
// unreadable.
constexpr char magic_line[] = "morvane patch 1";
// Equal bytes between two changes that still join them into one run.
constexpr size_t joining_gap = 4;

std::string hex_text(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes) {
    // Two digits make a byte, so an odd length cannot be whole bytes, and the upper bound is one
    // full sector.
    if (text.size() % 2 != 0 || text.size() > 2 * largest_sector_size) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone would accept a sign as part of the two characters, as in "+5"; the isxdigit
        // tests rule that out.
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    // Empty text passes the loop untouched and is refused here, so a run always has at least one
    // byte.
    return !bytes.empty();
}

bool parse_hex_number(const std::string& text, uint64_t& value) {
    // Sixteen hex digits fill 64 bits exactly, so stoull cannot throw for range, and the character
    // test means it cannot throw for bad text either.
    if (text.empty() || text.size() > 16 ||
        text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return false;
    value = std::stoull(text, nullptr, 16);
    return true;
}

uint32_t text_crc(const std::string& text) {
    return pc::crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// One "  at OFFSET old BYTES new BYTES" line, checked against its sector.
bool parse_run(std::istringstream& words, const PatchedSector& sector, PatchRun& run) {
    std::string at, offset, old_word, old_hex, new_word, new_hex, extra;
    // A line that is too short leaves the remaining strings empty, and the tests below then refuse
    // it. A seventh word is caught by reading into `extra`.
    words >> at >> offset >> old_word >> old_hex >> new_word >> new_hex;
    uint64_t value = 0;
    if (at != "at" || old_word != "old" || new_word != "new" || (words >> extra) ||
        !parse_hex_number(offset, value) || !parse_hex_bytes(old_hex, run.old_bytes) ||
        !parse_hex_bytes(new_hex, run.new_bytes) || run.old_bytes.size() != run.new_bytes.size())
        return false;
    run.offset = static_cast<uint32_t>(value);
    return value + run.new_bytes.size() <= sector.size;
}

// The number is hexadecimal but the size is decimal: "00000021 512" is sector 33 with 512 bytes.
// Four digits at most keep stoull within range before the size is held against
// largest_sector_size.
bool parse_sector(std::istringstream& words, PatchedSector& sector) {
    std::string number, size, extra;
    words >> number >> size;
    uint64_t logical = 0, bytes = 0;
    if ((words >> extra) || !parse_hex_number(number, logical) ||
        size.find_first_not_of("0123456789") != std::string::npos || size.empty() ||
        size.size() > 4)
        return false;
    bytes = std::stoull(size);
    if (bytes == 0 || bytes > largest_sector_size) return false;
    sector.logical_sector = logical;
    sector.size = static_cast<uint32_t>(bytes);
    return true;
}

}  // namespace

PatchedSector patched_sector(uint64_t logical_sector, const std::vector<uint8_t>& old_bytes,
                             const std::vector<uint8_t>& new_bytes) {
    PatchedSector sector{logical_sector, static_cast<uint32_t>(new_bytes.size()), {}};
    // Only the length both have is compared. Two equal sectors give a result without runs.
    const size_t size = std::min(old_bytes.size(), new_bytes.size());
    size_t i = 0;
    while (i < size) {
        if (old_bytes[i] == new_bytes[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1, last_change = i;
        // A change at most joining_gap positions after the last one extends the run. With changes
        // at 10 and 14 the distance is 4 and they share a run; with 10 and 15 the scan stops
        // before 15, which starts a run of its own.
        while (end < size && end - last_change <= joining_gap) {
            if (old_bytes[end] != new_bytes[end]) last_change = end;
            ++end;
        }
        PatchRun run;
        run.offset = static_cast<uint32_t>(i);
        run.old_bytes.assign(old_bytes.begin() + i, old_bytes.begin() + last_change + 1);
        run.new_bytes.assign(new_bytes.begin() + i, new_bytes.begin() + last_change + 1);
        sector.runs.push_back(std::move(run));
        // The run ends at the last change, not where the scan stopped, so equal bytes looked at
        // behind it stay out of the run and are passed over again by the outer loop.
        i = last_change + 1;
    }
    return sector;
}

std::string patch_text(const SectorPatch& patch) {
    std::string text = std::string(magic_line) + "\nimage " + patch.image + "\n";
    char line[64];
    for (const PatchedSector& s : patch.sectors) {
        std::snprintf(line, sizeof line, "sector %08llX %u\n",
                      static_cast<unsigned long long>(s.logical_sector), s.size);
        text += line;
        for (const PatchRun& r : s.runs) {
            // Just the short fixed part goes through `line`; the hex of a run can be far longer
            // than 64 characters and is appended as strings.
            std::snprintf(line, sizeof line, "  at %04X old ", r.offset);
            text += line + hex_text(r.old_bytes) + " new " + hex_text(r.new_bytes) + "\n";
        }
    }
    // The checksum covers everything so far, including the newline that ends the last line.
    std::snprintf(line, sizeof line, "checksum %08X\n", text_crc(text));
    return text + line;
}

bool parse_patch(const std::string& text, SectorPatch& patch, std::string& error) {
    patch = SectorPatch{};
    const size_t checksum_at = text.rfind("\nchecksum ");
    if (text.rfind(std::string(magic_line) + "\n", 0) != 0 || checksum_at == std::string::npos) {
        error = "not a whole patch (its first or last line is missing)";
        return false;
    }
    // checksum_at is the newline before the checksum line. Adding 1 keeps that newline in the
    // body, as patch_text counted it.
    const std::string body = text.substr(0, checksum_at + 1);
    unsigned stated = 0;
    char end = 0;
    // The 19 is the newline and "checksum " (10 characters), eight digits and the closing newline,
    // so text after the checksum line is refused as well.
    if (std::sscanf(text.c_str() + checksum_at + 1, "checksum %8X%c", &stated, &end) != 2 ||
        end != '\n' || checksum_at + 19 != text.size() || stated != text_crc(body)) {
        error = "the checksum does not match: the patch is damaged";
        return false;
    }
    std::istringstream lines(body);
    std::string line;
    std::getline(lines, line);
    // Counting starts at 2 because the first line was taken off above; the number appears in the
    // error and ties the image line to second place.
    for (size_t number = 2; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        bool fine = true;
        if (word == "image" && number == 2) {
            // Skips "image " and takes the rest of the line whole, so a name with spaces survives.
            patch.image = line.size() > 6 ? line.substr(6) : "";
        } else if (word == "sector") {
            // The sector is added before it is parsed, so after a failure `patch` holds a partial
            // result and must not be used.
            patch.sectors.emplace_back();
            fine = parse_sector(words, patch.sectors.back());
        } else if (word == "at" && !patch.sectors.empty()) {
            // parse_run reads the "at" itself, so the stream goes back to the start of the line.
            words.seekg(0);
            PatchRun run;
            fine = parse_run(words, patch.sectors.back(), run);
            patch.sectors.back().runs.push_back(std::move(run));
        } else {
            fine = false;
        }
        if (!fine) {
            error = "line " + std::to_string(number) + " cannot be read: " + line;
            return false;
        }
    }
    return true;
}

bool save_patch(const std::string& path, const SectorPatch& patch, std::string& error) {
    const std::string text = patch_text(patch);
    // Binary mode keeps the newlines as they were counted; text mode on Windows would write CR LF
    // and the patch would no longer load.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also sees errors that appear only then.
    out.close();
    if (!out) error = "cannot write " + path;
    return static_cast<bool>(out);
}

bool load_patch(const std::string& path, SectorPatch& patch, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!parse_patch(text, patch, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool apply_runs(const PatchedSector& sector, std::vector<uint8_t>& bytes, bool check,
                std::string& error) {
    // All runs are compared before the second loop changes a byte. In a single loop, a mismatch in
    // the second run would leave the first already applied.
    for (const PatchRun& r : sector.runs) {
        if (!check || r.offset + r.old_bytes.size() > bytes.size()) continue;
        for (size_t k = 0; k < r.old_bytes.size(); ++k) {
            if (bytes[r.offset + k] == r.old_bytes[k]) continue;
            char text[128];
            std::snprintf(text, sizeof text,
                          "logical sector %04llX byte %04zX holds %02X, the patch expects %02X",
                          static_cast<unsigned long long>(sector.logical_sector), r.offset + k,
                          bytes[r.offset + k], r.old_bytes[k]);
            error = text;
            return false;
        }
    }
    // Runs are written in order, so where two overlap the later one wins.
    for (const PatchRun& r : sector.runs)
        for (size_t k = 0; k < r.new_bytes.size() && r.offset + k < bytes.size(); ++k)
            bytes[r.offset + k] = r.new_bytes[k];
    return true;
}
