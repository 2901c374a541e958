#include "search/search.h"

#include <cstring>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "search/sector_match.h"
#include "search/sector_runs.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"
#include "view/sector_view.h"

constexpr int16_t stopped_at_report = -2;

uint8_t search_pattern[82];
uint16_t pattern_length = 0;
uint8_t search_mask = 0xFF;

namespace {

constexpr uint16_t longest_byte_sequence = 81;
constexpr uint16_t explanation_row = 20;
constexpr uint16_t escape_key = 0x1B;

void clear_explanation_row() {
    set_console_row_column(explanation_row, 0);
    clear_to_end_of_line();
}

void show_searching() {
    set_console_row_column(prompt_row, 0);
    screen_print("Searching...   (Press a key to abort)\n");
}

// The volume's last sector on an MS-DOS disc with a sector count (a partial
// last cylinder included), else the last sector of the last track.
bool at_last_sector() {
    if (bounded_by_volume())
        return logical_sector_of_position() + 1ull >= disc.geometry.logical_sectors;
    return disc.position.track == disc.geometry.max_track &&
           disc.position.side == disc.geometry.max_side &&
           disc.position.sector == disc.geometry.sectors_per_track;
}

// The mask answer: 1 taken, 0 refused (the message is shown).
int16_t take_mask(uint16_t value) {
    if (value == 0xFFFF) {
        report_bad_number();
        return 0;
    }
    if (static_cast<int16_t>(value) <= 0 || value >= 0x100) {
        screen_print("Between 01 and FF please!");
        return 0;
    }
    search_mask = static_cast<uint8_t>(value);
    return 1;
}

// The scan reads the sectors after the one on show in runs and searches each
// run in place: the status line moves once a run. A run that cannot be read
// whole is gone through sector by sector, so that each unreadable sector is
// reported as it is reached.
SectorRun read_ahead;

enum class Run { not_read, searched, found };

// The run after the position, on a disc whose sectors the volume bounds:
// searched, with the position left on its match or its last sector and that
// sector in the SectorBuffer; or not read (the position unmoved), when the
// volume ends at the position or a sector of the run cannot be read; then
// `single_until` is the run's last sector.
Run search_next_run(uint16_t length, uint8_t mask, uint32_t& single_until) {
    if (!bounded_by_volume()) return Run::not_read;
    const uint32_t next = logical_sector_of_position() + 1;
    const uint32_t sectors = disc.geometry.logical_sectors;
    if (next >= sectors || next <= single_until) return Run::not_read;
    const uint16_t size = disc.geometry.bytes_per_sector;
    const uint32_t count = run_length(next, sectors);
    if (!read_run(read_ahead, disc.position.drive, next, count)) {
        single_until = next + count - 1;
        return Run::not_read;
    }
    const int32_t at = find_in_sectors(read_ahead.bytes, count, size, search_pattern, length, mask);
    const uint32_t stop = at >= 0 ? static_cast<uint32_t>(at) / size : count - 1;
    go_to_logical_sector(next + stop);
    std::memcpy(sector_buffer, read_ahead.sector(next + stop, size), size);
    disc.status.last_disc_error = 0;
    draw_status_line();
    set_console_row_column(message_row, 0);
    if (at < 0) return Run::searched;
    const uint32_t offset = static_cast<uint32_t>(at) % size;
    disc.position.entry_section = static_cast<uint16_t>(offset >> 8);
    disc.position.entry_offset = static_cast<uint16_t>(offset & 0xFF);
    return Run::found;
}

}  // namespace

int16_t search_for_string() {
    const int16_t length = prompt_line("String: ", NumberHint::none);
    if (length <= 0) return 0;
    std::memcpy(search_pattern, input_line, static_cast<size_t>(length) + 1);
    pattern_length = static_cast<uint16_t>(length);
    search_disc(pattern_length);
    return 1;
}

void enter_byte_sequence() {
    uint16_t count = 0;
    set_console_row_column(explanation_row, 0);
    screen_print("Enter one byte at a time (precede by # for decimal)");
    clear_to_end_of_line();
    // The line after the 81st byte ends the entry and is dropped.
    while (prompt_line("Byte: ", NumberHint::none) != 0 && count < longest_byte_sequence) {
        const uint16_t value = parse_input_number();
        if (value == 0xFFFF) {
            report_bad_number();
            continue;
        }
        search_pattern[count++] = static_cast<uint8_t>(value);  // no range: #300 is 2Ch
    }
    clear_explanation_row();
    if (count == 0) return;
    pattern_length = count;
    search_disc(count);
}

void ask_search_mask() {
    set_console_row_column(explanation_row, 0);
    screen_print("Current search mask value is: %02X (#%03d)", search_mask, search_mask);
    clear_to_end_of_line();  // the row may hold the editor's decoding of a byte
    while (prompt_line("Search mask", NumberHint::decimal) != 0)
        if (take_mask(parse_input_number())) break;
    clear_explanation_row();
}

void search_disc(uint16_t length) {
    if (length == 0) return;
    ask_search_mask();
    show_searching();
    if (scan_disc(length) == 0) {
        sound_bell();
        set_console_row_column(message_row, 0);
        press_a_key("This string cannot be found", KeyRequest::same_line);
    }
    clear_screen();
}

int16_t scan_disc(uint16_t length) {
    save_position();
    const uint8_t mask = search_mask;
    uint32_t single_until = 0;  // logical sector 0 is never after the position
    for (;;) {
        if (take_key_press()) return 1;
        const Run run = search_next_run(length, mask, single_until);
        if (run == Run::found) return 1;
        if (run == Run::searched) continue;
        const int16_t step = advance_and_read();
        if (step == 0) {
            restore_position();
            return 0;
        }
        if (step == stopped_at_report) return 1;
        if (step < 0) {
            show_searching();  // the error report cleared the searching line
            continue;
        }
        const int16_t at = find_in_sector(sector_buffer, disc.geometry.bytes_per_sector,
                                          search_pattern, length, mask);
        if (at >= 0) {
            disc.position.entry_section = static_cast<uint16_t>(at >> 8);
            disc.position.entry_offset = static_cast<uint16_t>(at & 0xFF);
            return 1;
        }
    }
}

int16_t advance_and_read() {
    if (at_last_sector()) return 0;
    step_to_next_sector();
    const int16_t read = read_current_sector();
    // Esc at the report stops the search there: on a disc whose end cannot
    // be read the user would otherwise answer one report per sector.
    const bool stopped = read == -1 && report_disc_error(Transfer::read) == escape_key;
    draw_status_line();
    set_console_row_column(message_row, 0);
    if (stopped) return stopped_at_report;
    return read == -1 ? -1 : 1;
}

void reset_search_state() {
    std::memset(search_pattern, 0, sizeof search_pattern);
    pattern_length = 0;
    search_mask = 0xFF;
}
