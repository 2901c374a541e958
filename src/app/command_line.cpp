#include "app/command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "editor/key_input.h"
#include "media/containers.h"
#include "media/drive_mapping.h"
#include "pc/drive_letters.h"
#include "pc/pc.h"

namespace {

constexpr int usage_status = 2;
constexpr int drive_letters = 16;

const char usage_text[] =
    "usage: morvane [-V] [KEYFILE | !] [IMAGE...] [--bad-sectors FILE]\n"
    "       morvane --report IMAGE [--bad-sectors FILE]\n"
    "       morvane -h | --help | --version\n"
    "\n"
    "Edits the sectors of FAT12, FAT16, FAT32 and exFAT discs and disc images.\n"
    "\n"
    "  -V        name every file and directory while the directory tree is read\n"
    "  KEYFILE   a key definition file (see morvane-keys); ! loads KEYS.MRV\n"
    "  IMAGE     a disc image, container or block device, as [ro:][TYPE:]PATH[@N]:\n"
    "            ro: maps it read-only, TYPE: names a container format (imd, edsk,\n"
    "            qcow2, vhd ...), @N picks partition N as fdisk numbers them; the\n"
    "            images take the drive letters the environment leaves free (A, B,\n"
    "            then C onwards)\n"
    "  --bad-sectors FILE\n"
    "            the damaged sectors of the first image: a ddrescue map file or a\n"
    "            badblocks list of sector numbers; Alt-B lists the files they hit\n"
    "  --report  print the files on damaged sectors (the list of Alt-B, with a\n"
    "            container's CRC errors) on standard output and exit\n"
    "\n"
    "Environment:\n"
    "  MORVANE_A .. MORVANE_P     [ro:][TYPE:]PATH[@N]: map that drive letter\n"
    "  MORVANE_JOURNAL            off, or the folder of the undo journals\n"
    "  TERM                       the terminal (at least 80 columns and 24 lines)\n"
    "  LANG, LC_ALL, LC_CTYPE     its character set: UTF-8, or else ASCII alone\n"
    "  COMSPEC, SHELL             the command interpreter for Alt-E\n"
    "\n"
    "Keys: F1 (or Alt-H or ?) shows the keys; Esc leaves a disc; Return at\n"
    "\"Drive name or RETURN to end:\" ends the program; Ctrl-\\ aborts it.\n";

const char version_text[] = "morvane " MORVANE_VERSION "\n";

CommandLine ending(int status, std::string text) {
    CommandLine line;
    line.exit_status = status;
    line.text = std::move(text);
    return line;
}

// A switch as the program reads it: "-" and anything, or "/" and one letter
// ("/home/me/keys.mrv" names a file).
bool is_switch(const char* argument) {
    if (argument[0] == '-') return true;
    return argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0';
}

// What a word of the command line that is not a switch names.
enum class Argument { image, key_file, directory };

// The smallest disc image holds one 512-byte sector; a key definition file
// holds 35 or 36 bytes.
constexpr off_t smallest_image = 512;

bool ends_with_key_file_suffix(const std::string& path) {
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".mrv") == 0;
}

// An existing file with the key file magic, or too small to be a disc and
// no container, is a key file (a damaged one is then refused by name); pipes and devices other
// than block devices are key files that the loader refuses. A name that does
// not exist is a key file when it ends in .mrv and no key file came before
// it; otherwise it is an image, and opening it says it is missing.
Argument sort_argument(const std::string& argument, bool key_file_may_follow) {
    if (argument[0] == '!') return Argument::key_file;
    const pc::DriveMapping mapping = pc::parse_drive_mapping(argument);
    struct stat st;
    if (::stat(mapping.path.c_str(), &st) != 0) {
        const bool key_file =
            key_file_may_follow && mapping.path == argument && ends_with_key_file_suffix(argument);
        return key_file ? Argument::key_file : Argument::image;
    }
    if (S_ISDIR(st.st_mode)) return Argument::directory;
    if (S_ISBLK(st.st_mode)) return Argument::image;
    if (!S_ISREG(st.st_mode)) return Argument::key_file;
    if (has_key_file_magic(mapping.path.c_str())) return Argument::key_file;
    // Floppy containers can be smaller than a sector: their contents say so
    // (read only for such small files).
    if (st.st_size < smallest_image && mapping.container.empty() && !pc::is_container(mapping.path))
        return Argument::key_file;
    return Argument::image;
}

bool mapped_by_environment(int letter) {
    const std::string name = std::string("MORVANE_") + static_cast<char>('A' + letter);
    const char* value = std::getenv(name.c_str());
    return value != nullptr && *value != '\0';
}

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    CommandLine line;
    line.program_arguments.push_back(argv[0]);
    bool options = true;  // until "--"
    bool key_file = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (options && std::strcmp(argument, "--") == 0) options = false;
        const bool long_option =
            options && std::strncmp(argument, "--", 2) == 0 && std::strcmp(argument, "--") != 0;
        if (options && (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0))
            return ending(0, usage_text);
        if (long_option && std::strcmp(argument, "--version") == 0) return ending(0, version_text);
        if (long_option && std::strcmp(argument, "--report") == 0) {
            line.report = true;
            continue;
        }
        if (long_option && std::strcmp(argument, "--bad-sectors") == 0) {
            if (i + 1 == argc)
                return ending(usage_status, std::string("morvane: --bad-sectors needs a file\n"));
            line.bad_sectors = argv[++i];
            continue;
        }
        if (long_option)
            return ending(usage_status,
                          std::string("morvane: unknown option ") + argument + "\n" + usage_text);
        const Argument sorted =
            is_switch(argument) ? Argument::key_file : sort_argument(argument, !key_file);
        if (sorted == Argument::directory)
            return ending(usage_status, std::string("morvane: ") + argument +
                                            " is a directory, not a disc image or key file\n");
        if (sorted == Argument::image) {
            line.images.emplace_back(argument);
        } else {
            key_file = key_file || !is_switch(argument);
            line.program_arguments.push_back(argv[i]);
        }
    }
    if (line.report && line.images.size() != 1)
        return ending(usage_status,
                      std::string("morvane: --report needs one IMAGE\n") + usage_text);
    return line;
}

int first_image_letter(const CommandLine& line) {
    if (line.images.empty()) return 0;
    for (int letter = 0; letter < drive_letters; ++letter)
        if (!mapped_by_environment(letter)) return letter;
    return 0;
}

bool map_drives(const CommandLine& line, std::string& message) {
    std::string errors;
    size_t next = 0;
    for (int letter = 0; letter < drive_letters && next < line.images.size(); ++letter) {
        if (mapped_by_environment(letter)) continue;
        const std::string& image = line.images[next++];
        std::string error;
        std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(image), error);
        if (drive == nullptr) {
            errors += "morvane: drive " + std::string(1, static_cast<char>('A' + letter)) + " (" +
                      image + "): " + error + "\n";
            continue;
        }
        pc::map_drive(letter, std::move(drive));
    }
    for (; next < line.images.size(); ++next)
        errors += "morvane: " + line.images[next] + ": no drive letter is left (A to P)\n";
    std::string environment_message;
    const bool environment_mapped = pc::map_drives_from_environment(environment_message) >= 0;
    // An image named here that failed is the whole story: the environment's
    // "no drive is mapped" would only repeat it.
    const bool nothing_mapped = environment_message.rfind("morvane: no drive is mapped.", 0) == 0;
    if (!errors.empty() && nothing_mapped) environment_message.clear();
    message = errors + environment_message;
    return errors.empty() && environment_mapped;
}
