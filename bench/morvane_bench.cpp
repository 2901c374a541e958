// The benchmark program: runs the editor's own code on the virtual PC over a
// headless front end, so that whole-process timings can be set beside other
// tools on the same disc image.
//
//   morvane-bench search IMAGE TEXT [MASK]  the string search from logical
//                                     sector 0 over the whole disc, under MASK
//                                     (hex, default FF)
//   morvane-bench passes IMAGE TEXT N  N such searches after the
//                                     collection, timed in-process: what a
//                                     pass costs without the open
//   morvane-bench compare IMAGE IMAGE2  the scan for the next sector that
//                                     differs from IMAGE2 (drive B), from
//                                     logical sector 0 over the whole disc
//   morvane-bench collect IMAGE       recognition with the directory collection
//   morvane-bench steps IMAGE N       N "go to next sector" passes with their
//                                     full redraw
//   morvane-bench journal IMAGE N     a journal of N sector writes to IMAGE, in
//                                     the journal folder (for morvane-undo list)
//   morvane-bench map IMAGE           the disc map of the whole volume drawn
//                                     after the collection, timed in-process
//   morvane-bench fatcompare IMAGE    the comparison of the FAT copies that a
//                                     volume whose FAT is not held leaves for
//                                     idle time, run to its end after the
//                                     collection, timed in-process
//
// IMAGE is mapped as drive A exactly as the editor maps MORVANE_A, so a
// hard-disc image gives its first FAT partition (IMAGE@2 the second one).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/directory.h"
#include "fat/disc_layout.h"
#include "fat/fat_copies.h"
#include "fat/fat_table.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "media/journal_file.h"
#include "media/journal_record.h"
#include "media/partition_table.h"
#include "pc/pc.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "search/compare.h"
#include "search/search.h"
#include "state/comparison.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"
#include "support/headless_front_end.h"
#include "ui/screen_helpers.h"
#include "view/disc_map.h"
#include "view/sector_view.h"

namespace {

constexpr int usage_status = 2;
constexpr int failure_status = 1;
constexpr int waited_status = 3;
constexpr uint16_t prompt_row = 21;
constexpr uint16_t longest_text = 79;

const char usage[] =
    "usage: morvane-bench search IMAGE TEXT [MASK]\n"
    "       morvane-bench passes IMAGE TEXT N\n"
    "       morvane-bench compare IMAGE IMAGE2\n"
    "       morvane-bench collect IMAGE\n"
    "       morvane-bench steps IMAGE N\n"
    "       morvane-bench journal IMAGE N\n"
    "       morvane-bench map IMAGE\n"
    "       morvane-bench fatcompare IMAGE\n";

test::HeadlessFrontEnd headless;

// The benchmark never waits for a key: a program that does (a disc error
// report, a prompt) would wait forever, so the run ends instead.
void stop_at_wait() {
    static const char message[] =
        "morvane-bench: the editor waits for a key (a disc error or a prompt); stopped\n";
    if (::write(STDERR_FILENO, message, sizeof message - 1) < 0) {
        // Nothing more can be said: the status tells it.
    }
    pc::exit_program(waited_status);
}

void fail(const std::string& message) {
    std::fprintf(stderr, "morvane-bench: %s\n", message.c_str());
    std::exit(failure_status);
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

// Only the journal mode writes: the others map the image read-only, so that
// they measure beside an editor that holds the same image for writing.
void map_image(const std::string& mapping, bool read_only, int letter = 0) {
    pc::DriveMapping target = pc::parse_drive_mapping(mapping);
    target.read_only = target.read_only || read_only;
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(target, error);
    if (drive == nullptr) fail(error);
    pc::map_drive(letter, std::move(drive));
}

void recognise_drive_a() {
    disc.position.drive = 0;
    if (recognise_disc() != 1) fail("the disc is not recognised");
}

// The view of the sector at the position, as a pass of the editor draws it.
void show_current_sector() {
    disc.position.view_section = disc.position.entry_section;
    if (read_current_sector() == -1) report_disc_error(Transfer::read);
    draw_sector_view();
    disc.position.entry_section = 0;
    disc.position.entry_offset = 0;
    place_edit_cursor(0, 0, 0);
}

int run_search(const std::string& image, const char* text, const char* mask_text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > longest_text) fail("the text must have 1 to 79 characters");
    char* mask_end = nullptr;
    const unsigned long mask = std::strtoul(mask_text, &mask_end, 16);
    if (*mask_end != '\0' || mask == 0 || mask > 0xFF) fail("the mask must be 01 to FF");
    recognise_drive_a();
    clear_screen();
    go_to_logical_sector(0);
    show_current_sector();
    std::memcpy(search_pattern, text, length + 1);
    pattern_length = static_cast<uint16_t>(length);
    search_mask = static_cast<uint8_t>(mask);
    set_console_row_column(prompt_row, 0);
    screen_print("Searching...   (Press a key to abort)\n");
    if (scan_disc(pattern_length) == 0) {
        std::printf("not found\n");
        return 0;
    }
    const uint32_t logical = logical_sector_of_position();
    const uint32_t byte = disc.position.entry_section * 256u + disc.position.entry_offset;
    const uint64_t offset = volume_base(pc::parse_drive_mapping(image).path, *pc::drive_at(0)) +
                            uint64_t{logical} * disc.geometry.bytes_per_sector + byte;
    std::printf("found at logical sector %u byte %u, image offset %llu\n", logical, byte,
                static_cast<unsigned long long>(offset));
    return 0;
}

int run_passes(const char* text, const char* count_text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > longest_text) fail("the text must have 1 to 79 characters");
    char* end = nullptr;
    const unsigned long count = std::strtoul(count_text, &end, 10);
    if (end == count_text || *end != '\0' || count == 0) fail("N must be a number of passes");
    recognise_drive_a();
    clear_screen();
    std::memcpy(search_pattern, text, length + 1);
    pattern_length = static_cast<uint16_t>(length);
    search_mask = 0xFF;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned long i = 0; i < count; ++i) {
        go_to_logical_sector(0);
        show_current_sector();
        if (scan_disc(pattern_length) != 0) fail("the text is on the disc");
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%lu passes, %.1f us a pass\n", count, took.count() / static_cast<double>(count));
    return 0;
}

int run_compare(const char* other) {
    map_image(other, true, 1);
    recognise_drive_a();
    clear_screen();
    go_to_logical_sector(0);
    show_current_sector();
    comparison.on = 1;
    comparison.shown_drive = 0;
    comparison.other_drive = 1;
    comparison.sectors = disc.geometry.logical_sectors;
    set_console_row_column(prompt_row, 0);
    screen_print("Comparing...   (Press a key to abort)\n");
    if (scan_for_difference() == 0)
        std::printf("no sector differs\n");
    else
        std::printf("logical sector %u differs\n", logical_sector_of_position());
    return 0;
}

int run_collect() {
    recognise_drive_a();
    std::printf("files %u directories %u\n", disc.directory.file_count,
                disc.directory.directory_count);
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
        set_text_cursor_visible(true);
        set_text_cursor_visible(false);
    }
    std::printf("passes %lu\n", passes);
    return 0;
}

// N records of 512-byte writes over the first 16 sectors, written at once.
int run_journal(const char* image, const char* count_text) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(count_text, &end, 10);
    if (end == count_text || *end != '\0') fail("N must be a number of writes");
    const std::string folder = pc::journal_directory();
    if (folder.empty()) fail("the journal is turned off");
    pc::JournalRecord record;
    record.path = pc::canonical_path(image);
    record.old_bytes.assign(512, 0);
    record.new_bytes.assign(512, 0xE5);
    std::string bytes;
    for (unsigned long i = 0; i < count; ++i) {
        record.route.logical_sector = static_cast<uint32_t>(i % 16);
        record.offset = record.route.logical_sector * 512u;
        const std::vector<uint8_t> one = pc::encode_journal_record(record);
        bytes.append(one.begin(), one.end());
    }
    std::string error;
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) fail("cannot make " + folder);
    FILE* out = std::fopen(pc::journal_path(folder, image).c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        fail("cannot write the journal");
    std::fclose(out);
    std::printf("writes %lu\n", count);
    return 0;
}

// What opening the map costs once the directory is collected: the marks of
// every cluster, the scale of the whole volume and the page drawn.
int run_map() {
    recognise_drive_a();
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> marks(disc.fat.cluster_limit);
    const uint32_t sector = logical_sector_of_position();
    mark_clusters(cluster_of_position(sector), marks.data());
    MapView view;
    view.marks = marks.data();
    view.grid = map_grid(whole_volume_scale(map_page_cells));
    view.cursor = cell_of_sector(view.grid, sector);
    draw_disc_map(view);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("clusters %u, 1 cell = %u clusters, drawn in %.1f ms\n",
                static_cast<unsigned>(disc.fat.cluster_limit - 2), view.grid.clusters_per_cell,
                took.count());
    return 0;
}

// What the idle work of a large volume costs: the comparison of its FAT
// copies, left pending by the open, chunk by chunk as the key wait runs it.
int run_fat_compare() {
    recognise_drive_a();
    const bool pending = fat_comparison_pending();
    const auto start = std::chrono::steady_clock::now();
    uint32_t chunks = 0;
    while (continue_fat_comparison()) ++chunks;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%s, %u chunks in %.1f ms, %u FAT sectors differ\n",
                pending ? "left for idle time" : "made at the open", chunks + (pending ? 1 : 0),
                took.count(), static_cast<unsigned>(disc.fat.differing_fat_sectors));
    return 0;
}

int run_mode(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "search" && (argc == 4 || argc == 5))
        return run_search(argv[2], argv[3], argc == 5 ? argv[4] : "FF");
    if (mode == "passes" && argc == 5) return run_passes(argv[3], argv[4]);
    if (mode == "compare" && argc == 4) return run_compare(argv[3]);
    if (mode == "collect" && argc == 3) return run_collect();
    if (mode == "steps" && argc == 4) return run_steps(argv[3]);
    if (mode == "journal" && argc == 4) return run_journal(argv[2], argv[3]);
    if (mode == "map" && argc == 3) return run_map();
    if (mode == "fatcompare" && argc == 3) return run_fat_compare();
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
    headless.on_input_used_up(stop_at_wait);
    pc::attach_front_end(&headless);
    map_image(argv[2], std::string(argv[1]) != "journal");
    start_up_program();
    const int status = run_mode(argc, argv);
    std::fflush(stdout);
    restore_system();
    release_directory_copy();
    pc::exit_program(status);
}
