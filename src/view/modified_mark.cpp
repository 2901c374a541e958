// The "Modified" mark, drawn straight into the title row's cells so that the
// console cursor and the screen attribute stay as the editor left them.
#include "view/modified_mark.h"

#include <cstdint>
#include <cstring>

#include "disc/sector_access.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "view/sector_view.h"

namespace {

// In the free columns after the title, ending before the mouse's "Help".
constexpr uint16_t mark_column = 52;
constexpr uint16_t title_row = 0;
constexpr char mark_text[] = "Modified";

uint8_t sector_on_disc[sector_buffer_size];
bool mark_on_screen = false;

void draw_mark(bool shown) {
    for (uint16_t i = 0; i < sizeof mark_text - 1; ++i) {
        const char c = shown ? mark_text[i] : ' ';
        write_cell(static_cast<uint16_t>(mark_column + i), title_row,
                   static_cast<uint16_t>(title_attribute << 8 | static_cast<uint8_t>(c)));
    }
    mark_on_screen = shown;
}

}  // namespace

void remember_sector_as_read() {
    std::memcpy(sector_on_disc, sector_buffer, sizeof sector_on_disc);
}

size_t sector_size() {
    return disc.geometry.bytes_per_sector <= sector_buffer_size ? disc.geometry.bytes_per_sector
                                                                : 0;
}

bool sector_changed_on_disc() {
    uint8_t edited[sector_buffer_size];
    std::memcpy(edited, sector_buffer, sizeof edited);
    const DiscStatus status = disc.status;
    // A sector that cannot be read now is left to the write to report.
    const bool changed = read_current_sector() == 0 &&
                         std::memcmp(sector_on_disc, sector_buffer, sector_size()) != 0;
    disc.status = status;
    std::memcpy(sector_buffer, edited, sizeof edited);
    return changed;
}

void show_modified_mark() {
    const bool modified = std::memcmp(sector_on_disc, sector_buffer, sector_size()) != 0;
    // The title row is redrawn blank on every redraw, so the mark is put back
    // each time; a blank is written only over a mark that was shown.
    if (modified || mark_on_screen) draw_mark(modified);
}

void reset_modified_mark() {
    std::memset(sector_on_disc, 0, sizeof sector_on_disc);
    mark_on_screen = false;
}
