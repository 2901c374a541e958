#include "navigate/position_commands.h"

#include "fat/fat_table.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "state/position_steps.h"
#include "ui/prompt.h"

namespace {

constexpr uint16_t bad_number = 0xFFFF;

// The answer as a number: 32-bit on a wide disc, 16-bit otherwise (where
// the value wraps as it always did). False for a bad number.
bool read_answer(uint32_t& value) {
    if (disc.geometry.wide != 0) return parse_wide_input_number(value);
    uint16_t v = parse_input_number();
    value = v;
    return v != bad_number;
}

// The number prompt loop: asks until the answer is empty (returns 0) or a
// number that accept() takes (returns 1 with it in value). Bad numbers and
// refused ones are reported on row 22, under the next prompt.
int16_t ask_number(const char* text, bool (*accept)(uint32_t), const char* refusal,
                   uint32_t& value) {
    for (;;) {
        if (prompt_line(text, NumberHint::decimal) == 0) return 0;
        uint32_t v = 0;
        if (!read_answer(v)) {
            report_bad_number();
        } else if (!accept(v)) {
            screen_print("%s", refusal);
        } else {
            value = v;
            return 1;
        }
    }
}

// A number that names a position also keeps the position inside the volume.
bool is_track(uint32_t v) {
    return v <= disc.geometry.max_track &&
           inside_volume(disc.position.side, v, disc.position.sector);
}
bool is_sector(uint32_t v) {
    return v >= disc.geometry.first_sector && v <= disc.geometry.sectors_per_track &&
           inside_volume(disc.position.side, disc.position.track, static_cast<uint16_t>(v));
}
bool is_side(uint32_t v) {
    return v <= disc.geometry.max_side &&
           inside_volume(static_cast<uint16_t>(v), disc.position.track, disc.position.sector);
}
// The paste target is asked side first, then track, then sector: each answer
// is checked with the ones before it and the first value of those to come,
// so that any sector of the volume can be named from any sector on show.
bool is_target_side(uint32_t v) {
    return v <= disc.geometry.max_side;
}
bool is_target_track(uint32_t v) {
    return v <= disc.geometry.max_track &&
           inside_volume(disc.position.side, v, disc.geometry.first_sector);
}
bool is_cluster(uint32_t v) {
    return v >= 2 && v < disc.fat.cluster_limit;
}
// logical_sectors on an MS-DOS disc; a hand-described disc has no such field
// of its own, so its whole geometry counts (wide, so 65536 sectors fit).
uint64_t logical_sector_limit() {
    if (disc.status.dos_format == 1) return disc.geometry.logical_sectors;
    return uint64_t{disc.geometry.max_side + 1u} * (disc.geometry.max_track + 1u) *
           sectors_on_track();
}

bool is_logical_sector(uint32_t v) {
    return v < logical_sector_limit();
}

}  // namespace

int16_t ask_new_track() {
    uint32_t v = 0;
    if (ask_number("New track", is_track, "No such track!", v) == 0) return 0;
    disc.position.track = v;
    return 1;
}

int16_t ask_new_sector() {
    uint32_t v = 0;
    if (ask_number("New sector", is_sector, "No such sector!", v) == 0) return 0;
    disc.position.sector = static_cast<uint16_t>(v);
    return 1;
}

int16_t ask_new_side() {
    uint32_t v = 0;
    if (ask_number("New side", is_side, "No such side!", v) == 0) return 0;
    disc.position.side = static_cast<uint16_t>(v);
    return 1;
}

int16_t ask_paste_target() {
    uint32_t v = 0;
    if (disc.geometry.max_side != 0 &&
        ask_number("New side", is_target_side, "No such side!", v) == 1)
        disc.position.side = static_cast<uint16_t>(v);
    if (ask_number("New track", is_target_track, "No such track!", v) == 1) disc.position.track = v;
    ask_new_sector();
    return inside_volume(disc.position.side, disc.position.track, disc.position.sector) ? 1 : 0;
}

int16_t ask_new_cluster() {
    if (disc.status.dos_format != 1) return 0;
    uint32_t v = 0;
    if (ask_number("New cluster", is_cluster, "No such cluster!", v) == 0) return 0;
    go_to_cluster(v);
    return 1;
}

int16_t ask_new_logical_sector() {
    uint32_t v = 0;
    if (ask_number("New logical sector", is_logical_sector, "No such sector!", v) == 0) return 0;
    go_to_logical_sector(v);
    return 1;
}
