/*
 * Looks the drive up afresh in each query and takes a null result as no container: the defaults
 * stand, nothing is printed, or the answer is false.
 */
#include "disc/container_format.h"

#include <cstdio>

#include "media/drive.h"
#include "pc/pc.h"
#include "platform/screen.h"

namespace {

// BIOS keyboard service 05h stores the key given in CX: the character in CL, with CH, the scan
// code, left 0.
void store_key(char character) {
    pc::Registers r;
    r.ax = 0x0500;
    r.cx = static_cast<uint8_t>(character);
    pc::int16_keyboard(r);
}

}  // namespace

SuggestedFormat suggested_format(uint16_t drive) {
    SuggestedFormat s;
    pc::Drive* d = pc::drive_at(drive);
    pc::TrackGeometry g{};
    if (d == nullptr || !d->first_track_geometry(g)) return s;
    s.side_index = g.heads > 1 ? 1 : 0;
    // A size that is not offered matches nothing and leaves size_index at 1, while 512 gives 2.
    for (int16_t i = 0; i < offered_sector_size_count; ++i)
        if (offered_sector_sizes[i] == g.sector_size) s.size_index = i;
    s.tracks = g.tracks;
    s.first_sector = g.first_sector;
    s.sectors = g.sectors;
    s.known = true;
    return s;
}

void type_ahead(uint16_t value, bool known) {
    if (!known) return;
    // The longest value, 65535, takes five digits and the terminator.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%u", unsigned{value});
    for (const char* p = digits; *p != '\0'; ++p) store_key(*p);
}

void report_read_only_container(uint16_t drive) {
    pc::Drive* d = pc::drive_at(drive);
    const char* format = d != nullptr ? d->read_only_format() : nullptr;
    if (format != nullptr)
        screen_print("\n%s: this format can only be read, so the disc is read-only", format);
}

bool drive_keeps_sector_ids(uint16_t drive) {
    const pc::Drive* d = pc::drive_at(drive);
    return d != nullptr && d->keeps_sector_ids();
}
