/*
 * Asks a question on the prompt row, edits the typed answer in place and turns it into a 16-bit
 * number. A prompt call draws its text, collects the keys in the one shared input_line, then
 * clears the row and leaves the cursor on the row below. parse_input_number reads whatever the
 * last line read left in input_line, so it must run before the next prompt.
 */
#include "navigate/prompt.h"

#include <cstring>

#include "editor/screen_helpers.h"
#include "navigate/position_commands.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

char input_line[82];

namespace {

constexpr uint16_t prompt_row_start = 0x0116;  // row 21, column 0 (1-based word)
constexpr uint16_t key_return = 0x0D;
constexpr uint16_t key_backspace = 0x08;
constexpr uint16_t bad_number = 0xFFFF;
// Each stored character uses up one and a backspace gives none back. The 80th typed one ends the
// line unstored, so at most 79 characters and the closing zero go into input_line.
constexpr int key_budget = 80;

void clear_prompt_row() {
    set_console_cursor(prompt_row_start);
    clear_to_end_of_line();
}

// 0-15 for a hexadecimal digit, -1 otherwise.
int hex_digit_value(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    // Clearing bit 20h folds lower case onto upper, 'a' (61h) to 'A' (41h). Digits are tested
    // first because it would change them too.
    uint8_t upper = byte & 0xDF;
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

void show_prompt(const char* text, uint16_t decimal_hint) {
    clear_prompt_row();
    if (decimal_hint == 1) {
        screen_print("%s (precede by # for decimal): ", text);
    } else {
        screen_print("%s", text);
    }
}

int16_t finish_prompt(int16_t length) {
    clear_prompt_row();
    put_char('\n');
    clear_to_end_of_line();
    return length;
}

// A pasted key that the line takes as text: printable characters only.
bool is_pasted_text(uint16_t key) {
    return key >= 0x20 && key != 0x7F;
}

}  // namespace

int16_t prompt_line(const char* text, uint16_t decimal_hint) {
    show_prompt(text, decimal_hint);
    return finish_prompt(read_line());
}

int16_t prompt_committing_line(const char* text) {
    show_prompt(text, 0);
    // Dropped only once the question is up, so that no key typed ahead can answer it.
    drop_pending_keys();
    return finish_prompt(read_line());
}

int16_t read_line() {
    int16_t length = 0;
    int budget = key_budget;
    set_text_cursor_visible(1);
    for (;;) {
        sync_hardware_cursor();
        uint16_t key = read_key_raw();
        if (key_was_pasted()) {
            // Pasted text cannot end the line: a pasted Return is skipped here, and so is a pasted
            // character that would use up the budget.
            if (!is_pasted_text(key) || budget == 1) continue;
        } else if (key == key_return) {
            break;
        }
        if (key == key_backspace) {
            if (length == 0) continue;
            --length;
            erase_previous_char();
            continue;
        }
        if (--budget == 0) break;
        put_char(key);
        input_line[length++] = static_cast<char>(key);
    }
    set_text_cursor_visible(0);
    input_line[length] = '\0';
    return length;
}

// Hexadecimal unless a # leads: 1F gives 1 * 16 + 15 = 31, and so does #31. An empty line gives 0,
// a lone # is a bad number, and a longer number keeps its low 16 bits, so 12345 becomes 2345h.
uint16_t parse_input_number() {
    if (input_line[0] == '#') return parse_decimal(input_line + 1);
    uint16_t value = 0;
    for (const char* p = input_line; *p != '\0'; ++p) {
        int digit = hex_digit_value(static_cast<uint8_t>(*p));
        if (digit < 0) return bad_number;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

uint16_t parse_decimal(const char* text) {
    if (text[0] == '\0') return bad_number;
    uint16_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return bad_number;
        value = static_cast<uint16_t>(value * 10 + (*p - '0'));
    }
    return value;
}

void report_bad_number() {
    screen_print("Bad number - please try again");
}

void reset_navigate_state() {
    std::memset(input_line, 0, sizeof input_line);
    saved_position = SavedPosition{};
}
