// The benchmark program: runs the editor's own code on the virtual PC over a
// headless front end, so that whole-process timings can be set beside other
// tools on the same disc image.
//
//   morvane-bench search IMAGE TEXT   the string search from logical sector 0
//                                     over the whole disc, mask FFh
//   morvane-bench collect IMAGE       recognition with the directory collection
//   morvane-bench steps IMAGE N       N "go to next sector" passes with their
//                                     full redraw
//
// IMAGE is mapped as drive A exactly as the editor maps MORVANE_A, so a
// hard-disc image gives its first FAT partition (IMAGE@2 the second one).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/disc_state.h"
#include "app/position_steps.h"
#include "app/program.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "editor/screen_helpers.h"
#include "editor/sector_view.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "headless_front_end.h"
#include "pc/drive.h"
#include "pc/drives.h"
#include "pc/pc.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "search/search.h"

namespace {

constexpr int usage_status = 2;
constexpr int failure_status = 1;
constexpr uint16_t clock_colours = 0x3C;
constexpr uint8_t working_attribute = 0x1F;
constexpr uint16_t prompt_row = 21;
constexpr uint16_t longest_text = 79;

const char usage[] =
    "usage: morvane-bench search IMAGE TEXT\n"
    "       morvane-bench collect IMAGE\n"
    "       morvane-bench steps IMAGE N\n";

bench::HeadlessFrontEnd headless;

void fail(const std::string& message) {
    std::fprintf(stderr, "morvane-bench: %s\n", message.c_str());
    std::exit(failure_status);
}

// The editor's start-up, as the program runs it before the drive prompt.
void start_up() {
    install_interrupt_handler(abort_program);
    screen_attribute = working_attribute;
    clock_enable(1, clock_colours);
    dos_disc_reset();
    reset_disc_system();
    mouse_detect();
    set_text_cursor_visible(0);
    hook_disc_parameter_table(true);
    clear_screen();
    draw_header();
}

// Where the mapped volume begins in the image file: 0 for a flat image, the
// partition's first byte for a hard-disc image. Found by matching the drive's
// boot sector against the partition entries' starts.
uint64_t volume_base(const std::string& path, pc::Drive& drive) {
    uint8_t boot[512];
    if (drive.read(0, boot, sizeof boot) != pc::status_ok) return 0;
    FILE* image = std::fopen(path.c_str(), "rb");
    if (image == nullptr) return 0;
    uint8_t mbr[512];
    uint64_t base = 0;
    if (std::fread(mbr, 1, sizeof mbr, image) == sizeof mbr && pc::is_master_boot_record(mbr)) {
        for (int entry = 0; entry < 4; ++entry) {
            const uint8_t* e = mbr + 0x1BE + 16 * entry;
            const uint64_t start = uint64_t{e[8]} | uint64_t{e[9]} << 8 | uint64_t{e[10]} << 16 |
                                   uint64_t{e[11]} << 24;
            uint8_t first[512];
            if (start == 0 || std::fseek(image, static_cast<long>(start * 512), SEEK_SET) != 0 ||
                std::fread(first, 1, sizeof first, image) != sizeof first)
                continue;
            if (std::memcmp(first, boot, sizeof boot) == 0) {
                base = start * 512;
                break;
            }
        }
    }
    std::fclose(image);
    return base;
}

void map_image(const std::string& mapping) {
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(mapping), error);
    if (drive == nullptr) fail(error);
    pc::map_drive(0, std::move(drive));
}

void recognise_drive_a() {
    disc.drive = 0;
    if (recognise_disc() != 1) fail("the disc is not recognised");
}

// The view of the sector at the position, as a pass of the editor draws it.
void show_current_sector() {
    disc.view_section = disc.entry_section;
    if (read_current_sector() == -1) report_disc_error(0);
    draw_sector_view();
    disc.entry_section = 0;
    disc.entry_offset = 0;
    place_edit_cursor(0, 0, 0);
}

int run_search(const std::string& image, const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > longest_text) fail("the text must have 1 to 79 characters");
    recognise_drive_a();
    clear_screen();
    go_to_logical_sector(0);
    show_current_sector();
    std::memcpy(search_pattern, text, length + 1);
    pattern_length = static_cast<uint16_t>(length);
    search_mask = 0xFF;
    set_console_row_column(prompt_row, 0);
    screen_print("Searching...   (Press a key to abort)\n");
    if (scan_disc(pattern_length) == 0) {
        std::printf("not found\n");
        return 0;
    }
    const uint32_t logical = logical_sector_of_position();
    const uint32_t byte = disc.entry_section * 256u + disc.entry_offset;
    const uint64_t offset = volume_base(pc::parse_drive_mapping(image).path, *pc::drive_at(0)) +
                            uint64_t{logical} * disc.bytes_per_sector + byte;
    std::printf("found at logical sector %u byte %u, image offset %llu\n", logical, byte,
                static_cast<unsigned long long>(offset));
    return 0;
}

int run_collect() {
    recognise_drive_a();
    std::printf("files %u directories %u\n", disc.file_count, disc.directory_count);
    return 0;
}

int run_steps(const char* count_text) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(count_text, &end, 10);
    if (end == count_text || *end != '\0') fail("N must be a number of passes");
    recognise_drive_a();
    clear_screen();
    unsigned long passes = 0;
    for (; passes < count; ++passes) {
        step_to_next_sector();
        show_current_sector();
        set_text_cursor_visible(1);
        set_text_cursor_visible(0);
    }
    std::printf("passes %lu\n", passes);
    return 0;
}

int run_mode(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "search" && argc == 4) return run_search(argv[2], argv[3]);
    if (mode == "collect" && argc == 3) return run_collect();
    if (mode == "steps" && argc == 4) return run_steps(argv[3]);
    std::fputs(usage, stderr);
    return usage_status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(usage, stderr);
        return usage_status;
    }
    pc::reset();
    reset_program_state();
    pc::attach_front_end(&headless);
    map_image(argv[2]);
    start_up();
    const int status = run_mode(argc, argv);
    std::fflush(stdout);
    restore_system();
    release_directory_copy();
    pc::exit_program(status);
}
