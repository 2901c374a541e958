#include "search/compare.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "disc/sector_access.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "search/search.h"
#include "search/sector_runs.h"
#include "state/boot_sector.h"
#include "state/comparison.h"
#include "state/disc_state.h"
#include "state/little_endian.h"
#include "state/logical_sector.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"
#include "view/sector_view.h"

namespace {

constexpr int16_t stopped_at_report = -2;

// The scan reads both drives ahead in runs: a run that is the same on both is
// stepped over at once, and one that differs is gone through sector by
// sector from the other drive's copy. Only the scan uses them, and each scan
// starts them afresh, so a write made between scans is never missed.
SectorRun own_run;
SectorRun other_run;
// The last sector of a run known to differ: the scan goes through it sector
// by sector.
uint32_t differing_run_end = 0;

bool on_dos_disc() {
    return disc.status.dos_format == 1;
}

bool comparing() {
    return comparison.on == 1 && comparison.shown_drive == disc.position.drive;
}

// A refusal or a note on the message row, waiting for a key.
void tell(const char* text) {
    set_console_row_column(message_row, 0);
    press_a_key(text, KeyRequest::same_line);
    clear_message_rows();
}

// The other drive's sector count from its boot sector (0 when it gives
// none); false with the refusal shown when it cannot be compared with the
// disc on show.
bool read_compared_size(uint16_t drive, uint32_t& count) {
    char text[80];
    const char letter = static_cast<char>('A' + drive);
    uint8_t boot[sector_buffer_size];
    if (read_drive_sectors(drive, 0, 1, boot) != 0) {
        std::snprintf(text, sizeof text, "Drive %c cannot be read", letter);
        tell(text);
        return false;
    }
    // A damaged boot sector (a second read of a failing disc) names no
    // sector size; DOS then reads the drive in 512-byte sectors, and its
    // size is unknown.
    const uint16_t named = le16(boot + boot_bytes_per_sector);
    const bool known = is_sector_size(named);
    if ((known ? named : 512) != disc.geometry.bytes_per_sector) {
        std::snprintf(text, sizeof text, "Drive %c has sectors of another size", letter);
        tell(text);
        return false;
    }
    count = known ? boot_volume_sectors(boot) : 0;
    return true;
}

// Says so when the two drives differ in size: the shorter one bounds the
// comparison.
void tell_shorter(uint32_t other) {
    const uint32_t own = disc.geometry.logical_sectors;
    if (other == 0 || other == own) return;
    char text[80];
    const char letter = static_cast<char>('A' + comparison.other_drive);
    if (other < own)
        std::snprintf(text, sizeof text, "Drive %c is shorter: %u of %u sectors compared", letter,
                      static_cast<unsigned>(other), static_cast<unsigned>(own));
    else
        std::snprintf(text, sizeof text, "Drive %c is longer: %u of %u sectors compared", letter,
                      static_cast<unsigned>(own), static_cast<unsigned>(other));
    tell(text);
}

// Logical sector n of the other drive into the Comparison, through the
// read-ahead when `ahead`: the status word.
uint16_t read_other_sector(uint32_t n, bool ahead) {
    SectorRun& r = other_run;
    // A run that cannot be read whole is read sector by sector.
    if (ahead && !r.holds(n))
        read_run(r, comparison.other_drive, n,
                 run_length(n, comparison.sectors > n ? comparison.sectors : n + 1));
    if (!ahead || !r.holds(n))
        return read_drive_sectors(comparison.other_drive, n, 1, comparison.other_sector);
    const uint16_t size = disc.geometry.bytes_per_sector;
    std::memcpy(comparison.other_sector, r.sector(n, size), size);
    return 0;
}

// True when the sector in the SectorBuffer differs from the other drive's
// copy (or that drive cannot read it); the copy stays in the Comparison.
bool sector_differs(bool ahead) {
    const uint16_t status = read_other_sector(logical_sector_of_position(), ahead);
    comparison.other_loaded = 1;
    comparison.other_readable = status == 0 ? 1 : 0;
    return status != 0 ||
           std::memcmp(sector_buffer, comparison.other_sector, disc.geometry.bytes_per_sector) != 0;
}

// The view opens on the first byte that differs, as on a search's match.
void show_first_difference() {
    uint16_t at = 0;
    while (comparison.other_readable == 1 && at + 1u < disc.geometry.bytes_per_sector &&
           sector_buffer[at] == comparison.other_sector[at])
        ++at;
    disc.position.entry_section = static_cast<uint16_t>(at >> 8);
    disc.position.entry_offset = static_cast<uint16_t>(at & 0xFF);
}

bool past_comparison() {
    return logical_sector_of_position() + 1ull >= comparison.sectors;
}

// Reads the run of sectors after the one on show from both drives; when
// they are the same, steps to its last sector and shows the position there.
// False when the run differs or cannot be read whole (it is then gone
// through sector by sector).
bool step_over_same_run() {
    const uint32_t next = logical_sector_of_position() + 1;
    if (next <= differing_run_end && differing_run_end != 0) return false;
    const uint32_t count = run_length(next, comparison.sectors);
    const bool same = read_run(own_run, disc.position.drive, next, count) &&
                      read_run(other_run, comparison.other_drive, next, count) &&
                      std::memcmp(own_run.bytes, other_run.bytes,
                                  size_t{count} * disc.geometry.bytes_per_sector) == 0;
    if (!same) {
        if (own_run.count == 0) other_run.count = 0;
        differing_run_end = next + count - 1;
        return false;
    }
    go_to_logical_sector(next + count - 1);
    draw_status_line();
    return true;
}

void show_comparing() {
    set_console_row_column(prompt_row, 0);
    screen_print("Comparing...   (Press a key to abort)\n");
}

}  // namespace

int16_t ask_compare_drive() {
    if (!on_dos_disc()) return 0;
    if (prompt_line("Compare with drive (RETURN to end the comparison): ", NumberHint::none) == 0) {
        const bool was_on = comparing();
        comparison.on = 0;
        return was_on ? 1 : 0;
    }
    const int letter = std::toupper(static_cast<unsigned char>(input_line[0]));
    if (input_line[1] != 0 || letter < 'A' || letter > 'P' || letter - 'A' == disc.position.drive) {
        tell("Another drive letter, A to P, please");
        return 0;
    }
    const uint16_t drive = static_cast<uint16_t>(letter - 'A');
    uint32_t other = 0;
    if (!read_compared_size(drive, other)) return 0;
    comparison.on = 1;
    comparison.shown_drive = disc.position.drive;
    comparison.other_drive = drive;
    comparison.other_loaded = 0;
    const uint32_t own = disc.geometry.logical_sectors;
    comparison.sectors = other != 0 && other < own ? other : own;
    tell_shorter(other);
    return 1;
}

int16_t scan_for_difference() {
    other_run.count = 0;
    differing_run_end = 0;
    save_position();
    for (;;) {
        if (take_key_press()) return 1;
        if (!past_comparison() && step_over_same_run()) continue;
        const int16_t step = past_comparison() ? 0 : advance_and_read();
        if (step == 0) {
            restore_position();
            return 0;
        }
        if (step == stopped_at_report) return 1;
        if (step < 0) {
            show_comparing();  // the error report cleared the line
            continue;
        }
        if (sector_differs(true)) {
            show_first_difference();
            return 1;
        }
    }
}

void load_compared_sector() {
    comparison.other_loaded = 0;
    if (!comparing() || logical_sector_of_position() >= comparison.sectors) return;
    sector_differs(false);
}

int16_t go_to_next_difference() {
    if (!comparing()) return 0;
    show_comparing();
    if (scan_for_difference() == 0) {
        sound_bell();
        char text[80];
        std::snprintf(text, sizeof text, "No more sectors differ from drive %c",
                      'A' + comparison.other_drive);
        set_console_row_column(message_row, 0);
        press_a_key(text, KeyRequest::same_line);
    }
    clear_screen();
    return 1;
}
