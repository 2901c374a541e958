/*
 * Turns the text of a damage report into a DamageList, in one pass over memory with no file
 * access. The first line that is neither blank nor a comment picks one of two parsers, and both
 * walk the text through the same line splitter and hand their results to add_damaged_run, which
 * joins neighbours. A parser stops at its first failure, and the entry point then empties the
 * list, so a caller gets a whole result or none. The list owns its run array until
 * release_damage_list is called.
 */
#include "fat/damage_list.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace {

// One line of the text: its fields as numbers or a status character.
struct Fields {
    // Up to four fields of at most 39 characters and a terminator; split drops the characters
    // beyond that.
    char text[4][40];
    int count = 0;
};

// Blanks and tabs separate fields and may also lead or trail, so a stored field has at least one
// character. The checks that read text[1] of a field rely on this.
Fields split(const char* line, size_t length) {
    Fields fields;
    size_t at = 0;
    while (at < length && fields.count < 4) {
        while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= length) break;
        size_t kept_length = 0;
        char* into = fields.text[fields.count++];
        while (at < length && line[at] != ' ' && line[at] != '\t') {
            if (kept_length + 1 < sizeof fields.text[0]) into[kept_length++] = line[at];
            ++at;
        }
        into[kept_length] = '\0';
    }
    // A count of 5 matches none of the counts the parsers accept, though only text[0] to text[3]
    // are filled.
    if (at < length) fields.count = 5;  // more fields than any line has
    return fields;
}

// Base 0 lets the prefix choose the radix: "0x200" gives 512, "512" gives 512 and "010" gives 8.
// The digit test comes first because strtoull would itself accept leading blanks and a sign.
bool number(const char* text, uint64_t& value) {
    char* end = nullptr;
    if (text[0] < '0' || text[0] > '9') return false;
    value = std::strtoull(text, &end, 0);
    return *end == '\0';
}

// `cause` is left as it was for '+', so it means something only when `damaged` comes back true.
bool map_status(const char* text, DamageCause& cause, bool& damaged) {
    if (text[1] != '\0') return false;
    damaged = true;
    switch (text[0]) {
        case '+':
            damaged = false;
            return true;
        case '-':
            cause = DamageCause::bad_sector;
            return true;
        case '*':
            cause = DamageCause::non_trimmed;
            return true;
        case '/':
            cause = DamageCause::non_scraped;
            return true;
        case '?':
            cause = DamageCause::non_tried;
            return true;
        default:
            return false;
    }
}

// Calls `take` with each line that is neither blank nor a comment, and its
// number; stops at the first false.
template <typename Take>
void for_each_line(const char* text, size_t length, Take take) {
    uint32_t number_of_line = 0;
    for (size_t at = 0; at < length;) {
        const char* line = text + at;
        const char* end = static_cast<const char*>(std::memchr(line, '\n', length - at));
        size_t line_length = end != nullptr ? static_cast<size_t>(end - line) : length - at;
        // Steps over the newline too; for a last line without one, `at` ends one past `length`,
        // which also ends the loop.
        at += line_length + 1;
        // Counted before blank and comment lines are skipped, so the number matches the line's
        // place in the whole text.
        ++number_of_line;
        if (line_length > 0 && line[line_length - 1] == '\r') --line_length;
        const Fields fields = split(line, line_length);
        if (fields.count == 0 || fields.text[0][0] == '#') continue;
        if (!take(fields, number_of_line)) return;
    }
}

// A badblocks list starts with a single number; a map file's first line is
// its status line.
bool starts_as_sector_list(const char* text, size_t length) {
    bool single = false;
    for_each_line(text, length, [&](const Fields& fields, uint32_t) {
        single = fields.count == 1;
        // One line is enough to decide. Text with no such line leaves `single` false and goes to
        // the map parser, which gives 1 and no runs.
        return false;
    });
    return single;
}

// "current_pos current_status [current_pass]".
bool is_status_line(const Fields& fields) {
    uint64_t value = 0;
    if (fields.count != 2 && fields.count != 3) return false;
    // The parsed value is thrown away; only the form of the line matters here.
    if (!number(fields.text[0], value) || fields.text[1][1] != '\0') return false;
    if (std::strchr("?*/-FG+", fields.text[1][0]) == nullptr) return false;
    return fields.count == 2 || number(fields.text[2], value);
}

// 1 read, 0 out of memory, -1 bad line.
int16_t parse_sector_list(const char* text, size_t length, DamageList& list, uint32_t& bad_line) {
    int16_t result = 1;
    for_each_line(text, length, [&](const Fields& fields, uint32_t line) {
        uint64_t sector = 0;
        if (fields.count != 1 || !number(fields.text[0], sector)) {
            bad_line = line;
            // Each number becomes a run of one sector; 100, 101, 102 on successive lines end up as
            // one run, start 100 and length 3.
            result = -1;
        } else if (!add_damaged_run(list, DamagedRun{sector, 1, true, DamageCause::listed})) {
            result = 0;
        }
        return result == 1;
    });
    return result;
}

// The results are those of parse_sector_list. The first line must be the status line and gives no
// run; each later one must have exactly three fields.
int16_t parse_map_file(const char* text, size_t length, DamageList& list, uint32_t& bad_line) {
    int16_t result = 1;
    bool status_line_seen = false;
    for_each_line(text, length, [&](const Fields& fields, uint32_t line) {
        uint64_t position = 0, size = 0;
        DamageCause cause = DamageCause::bad_sector;
        bool damaged = false;
        if (!status_line_seen) {
            // current_pos current_status [current_pass]
            status_line_seen = true;
            if (is_status_line(fields)) return true;
        } else if (fields.count == 3 && number(fields.text[0], position) &&
                   number(fields.text[1], size) && map_status(fields.text[2], cause, damaged)) {
            // Undamaged and empty ranges add nothing, but their lines must still parse.
            if (damaged && size != 0 &&
                !add_damaged_run(list, DamagedRun{position, size, false, cause}))
                result = 0;
            return result == 1;
        }
        // Reached by a first line that is no status line and by a later one that is malformed.
        bad_line = line;
        result = -1;
        return false;
    });
    return result;
}

}  // namespace

const char* damage_cause_name(DamageCause cause) {
    switch (cause) {
        case DamageCause::bad_sector:
            return "bad sector";
        case DamageCause::non_tried:
            return "non-tried";
        case DamageCause::non_trimmed:
            return "non-trimmed";
        case DamageCause::non_scraped:
            return "non-scraped";
        case DamageCause::listed:
            return "listed bad";
        case DamageCause::crc_error:
            return "CRC error";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "";
}

int16_t parse_damage_list(const char* text, size_t length, DamageList& list, uint32_t& bad_line) {
    bad_line = 0;
    const int16_t result = starts_as_sector_list(text, length)
                               ? parse_sector_list(text, length, list, bad_line)
                               : parse_map_file(text, length, list, bad_line);
    // Runs are appended to what `list` already holds, and a failure drops those earlier runs as
    // well. After running out of memory `bad_line` stays 0.
    if (result != 1) release_damage_list(list);
    return result;
}

// Only the last run is compared, so the list keeps the order of the calls, and runs that overlap
// or arrive out of order stay separate. Bytes 0x1000 with length 0x200, then 0x1200 with length
// 0x200 and the same cause, become 0x1000 with length 0x400. The units must match too, since a
// sector number and a byte position cannot be compared.
bool add_damaged_run(DamageList& list, const DamagedRun& run) {
    if (list.count != 0) {
        DamagedRun& last = list.runs[list.count - 1];
        if (last.in_sectors == run.in_sectors && last.cause == run.cause &&
            last.start + last.length == run.start) {
            last.length += run.length;
            return true;
        }
    }
    if (list.count == list.capacity && !grow_block(list.runs, list.count, list.capacity, 16))
        return false;
    list.runs[list.count++] = run;
    return true;
}

void release_damage_list(DamageList& list) {
    release_block(list.runs);
    // Leaves no pointer to the freed array, and the list can be filled again.
    list = DamageList{};
}
