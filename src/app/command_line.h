// The binary's command line before the terminal is taken: help, version and
// usage texts, and the drive images among the arguments. Reads the arguments,
// the environment and named files' first bytes; draws nothing.
#pragma once
#include <string>
#include <vector>

struct CommandLine {
    // 0 or more: the run ends at once with this status, after `text` went to
    // standard output (status 0) or standard error; -1 to go on.
    int exit_status = -1;
    std::string text;
    // Drive images, as typed ([ro:]PATH[@N]), in order.
    std::vector<std::string> images;
    // --bad-sectors FILE, and --report (print the damaged files and exit).
    std::string bad_sectors;
    bool report = false;
    // Argument 0 and the arguments left for the program (the switch and the
    // key definition file), in their order.
    std::vector<char*> program_arguments;
};

// Sorts the arguments. An argument that is not a switch is a drive image
// unless it names a key definition file: "!", an existing file with the key
// file magic or smaller than a sector, a pipe or a character device, or a
// missing name ending in .mrv (the first such name). A directory ends the run
// with a usage error.
CommandLine read_command_line(int argc, char** argv);

// The drive letter (0 = A) the first image takes; A when no image is named
// (the environment maps the drives).
int first_image_letter(const CommandLine& line);

// Maps the images to the drive letters the environment leaves free (A, B,
// then onwards), then the environment's own mappings. False with `message`
// saying what went wrong (also when no drive is mapped at all).
bool map_drives(const CommandLine& line, std::string& message);
