// Drive letters mapped from the environment, and the help shown when none is.
#include "pc/drive_letters.h"

#include <cstdlib>
#include <memory>

#include "media/drive_mapping.h"
#include "pc/pc.h"

namespace pc {

namespace {

// Walks the letters A to P, reads the mapping text of each from its environment variable, has the
// text parsed and opened as a drive and puts the result in the PC's drive table. Failures are
// gathered as text while the walk goes on, and any failure turns the result into -1 with the help
// appended. The table is then examined as a whole, so drives that were in it before the call count
// as well.
constexpr int drive_letters = 16;

const char mapping_help[] =
    "Map a drive letter (A to P) to a disc image or a block device in the environment:\n"
    "  MORVANE_A=floppy.img morvane          a floppy or volume image\n"
    "  MORVANE_C=harddisc.img morvane        the first FAT partition of a hard-disc image\n"
    "  MORVANE_D=harddisc.img@5 morvane      its partition 5 (1-4 primary, 5 on logical, as "
    "fdisk)\n"
    "  MORVANE_B=ro:backup.img morvane       read-only (writes fail as write-protected)\n"
    "or name the image on the command line: morvane floppy.img (morvane --help)\n";

}  // namespace

int map_drives_from_environment(std::string& message) {
    std::string errors;
    int mapped = 0;
    for (int letter = 0; letter < drive_letters; ++letter) {
        std::string name = std::string("MORVANE_") + static_cast<char>('A' + letter);
        // A variable that is set but empty is treated like one that is not set.
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0') continue;
        std::string error;
        std::unique_ptr<Drive> drive = open_drive(parse_drive_mapping(value), error);
        if (drive == nullptr) {
            errors += "morvane: drive " + std::string(1, static_cast<char>('A' + letter)) + " (" +
                      name + "=" + value + "): " + error + "\n";
            continue;
        }
        map_drive(letter, std::move(drive));
        ++mapped;
    }
    bool any_mapped = false;  // images named on the command line count too
    for (int letter = 0; letter < drive_letters; ++letter)
        any_mapped = any_mapped || drive_at(letter) != nullptr;
    // With no failure the count covers the environment alone, so it is 0 when only earlier drives
    // are present.
    if (errors.empty() && any_mapped) return mapped;
    message = errors.empty() ? "morvane: no drive is mapped.\n" : errors;
    message += mapping_help;
    return -1;
}

}  // namespace pc
