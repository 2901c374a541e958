/*
 * Turns a KeyCode into the text shown for it. A compact list of runs is spread at compile time
 * into two tables of 128 entries, names and prefixes, both indexed by KeyCode - 80h. key_name_text
 * looks codes from 80h up in these, tries lower ones against a short list of named keys and then
 * falls back to control or plain characters; key_name prints its result.
 */
#include "ui/key_names.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include "platform/screen.h"

namespace {

// The order must match modifier_texts, which is indexed by these values.
enum Modifier : uint8_t { no_prefix, alt_prefix, ctrl_prefix, shift_prefix };

// Runs of consecutive extended keys (index = KeyCode - 80h) that share a prefix.
struct KeyNameRun {
    uint8_t first_index;
    Modifier modifier;
    std::array<const char*, 10> names;  // up to the first nullptr
};

// Runs must not overlap, as a later one would overwrite the earlier, and must end by index 7Fh, as
// the last does: 78h plus eight names.
constexpr KeyNameRun key_name_runs[] = {
    {0x00, alt_prefix, {"9", "0", "-", "="}},
    {0x04, ctrl_prefix, {"PgUp"}},
    {0x05, no_prefix, {"F11", "F12"}},
    {0x07, shift_prefix, {"F11", "F12"}},
    {0x09, ctrl_prefix, {"F11", "F12"}},
    {0x0B, alt_prefix, {"F11", "F12"}},
    {0x0F, shift_prefix, {"Tab"}},
    {0x10, alt_prefix, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}},
    {0x1E, alt_prefix, {"A", "S", "D", "F", "G", "H", "J", "K", "L"}},
    {0x2C, alt_prefix, {"Z", "X", "C", "V", "B", "N", "M"}},
    {0x3B, no_prefix, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x47, no_prefix, {"Home", "Up-Arrow", "PgUp"}},
    {0x4B, no_prefix, {"Left-Arrow"}},
    {0x4D, no_prefix, {"Right-Arrow"}},
    {0x4F, no_prefix, {"End", "Down-Arrow", "PgDn", "Ins", "Del"}},
    {0x54, shift_prefix, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x5E, ctrl_prefix, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x68, alt_prefix, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x72, ctrl_prefix, {"PrtSc", "Left-Arrow", "Right-Arrow", "End", "PgDn", "Home"}},
    {0x78, alt_prefix, {"1", "2", "3", "4", "5", "6", "7", "8"}},
};

struct ExtendedKeyTables {
    std::array<const char*, 128> names{};
    std::array<uint8_t, 128> modifiers{};
};

constexpr ExtendedKeyTables make_extended_key_tables() {
    ExtendedKeyTables tables;
    for (const KeyNameRun& run : key_name_runs) {
        // A run of ten names has no nullptr to stop at, so the array size is tested first.
        for (std::size_t i = 0; i < run.names.size() && run.names[i] != nullptr; ++i) {
            tables.names[run.first_index + i] = run.names[i];
            tables.modifiers[run.first_index + i] = run.modifier;
        }
    }
    return tables;
}

constexpr ExtendedKeyTables extended_keys = make_extended_key_tables();
constexpr const std::array<const char*, 128>& key_name_table = extended_keys.names;
constexpr const std::array<uint8_t, 128>& key_modifier_table = extended_keys.modifiers;

constexpr const char* modifier_texts[] = {"", "Alt-", "Ctrl-", "Shift-"};

struct AsciiKeyName {
    uint8_t key_code;
    const char* name;
};

constexpr AsciiKeyName ascii_key_names[] = {
    {0x08, "[BackSpace]"}, {0x09, "[Tab]"},   {0x0A, "[Enter]"}, {0x0D, "[Return]"},
    {0x1B, "[Esc]"},       {0x20, "[Space]"}, {0x7F, "[Del]"},
};

}  // namespace

// The high byte is ignored. E0h gives index 60h, the third name of the run at 5Eh: [Ctrl-F3].
void key_name_text(uint16_t key_code, char* text, size_t size) {
    key_code &= 0xFF;
    if (key_code >= 0x80) {
        const uint16_t index = static_cast<uint16_t>(key_code - 0x80);
        const char* name = key_name_table[index];
        if (name == nullptr)
            std::snprintf(text, size, "%c", key_code);
        else
            std::snprintf(text, size, "[%s%s]", modifier_texts[key_modifier_table[index]], name);
        return;
    }
    // Searched before the control range, or 08h would read as [Ctrl-H] instead of [BackSpace].
    for (const AsciiKeyName& entry : ascii_key_names) {
        if (entry.key_code == key_code) {
            std::snprintf(text, size, "%s", entry.name);
            return;
        }
    }
    // Setting bit 40h gives the letter: 01h becomes 41h, [Ctrl-A].
    if (key_code < 0x20)
        std::snprintf(text, size, "[Ctrl-%c]", key_code | 0x40);
    else
        std::snprintf(text, size, "%c", key_code);
}

void key_name(uint16_t key_code) {
    char text[key_name_capacity];
    key_name_text(key_code, text, sizeof text);
    // Passed as an argument because the name can itself be a % sign.
    screen_print("%s", text);
}
