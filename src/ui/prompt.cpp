/*
 * Shows a prompt, lets the user type a line and reads numbers out of it. The prompt functions draw
 * the text, call read_line to fill input_line and then clear the rows. parse_input_number and
 * parse_wide_input_number work on that same buffer, so they must be called before another
 * read_line replaces it.
 */
#include "ui/prompt.h"

#include <cstring>

#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/saved_position.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"

char input_line[82];

namespace {

// Also the value of a typed FFFF, which therefore counts as no number.
constexpr uint16_t bad_number = 0xFFFF;
constexpr int key_budget = 80;

void clear_prompt_row() {
    set_console_row_column(prompt_row, 0);
    clear_to_end_of_line();
}

// 0-15 for a hexadecimal digit, -1 otherwise.
int hex_digit_value(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    // Clearing bit 20h folds case: c (63h) becomes C (43h), digit 12. Digits are tested first, as
    // the fold would change them too.
    uint8_t upper = byte & 0xDF;
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

void show_prompt(const char* text, NumberHint hint) {
    clear_prompt_row();
    if (hint == NumberHint::decimal) {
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

int16_t prompt_line(const char* text, NumberHint hint) {
    show_prompt(text, hint);
    return finish_prompt(read_line());
}

int16_t prompt_committing_line(const char* text) {
    show_prompt(text, NumberHint::none);
    // Dropped after the prompt is drawn, so keys hit during the drawing go as well.
    drop_pending_keys();
    return finish_prompt(read_line());
}

int16_t read_line() {
    int16_t length = 0;
    int budget = key_budget;
    set_text_cursor_visible(true);
    for (;;) {
        sync_hardware_cursor();
        uint16_t key = read_key_raw();
        if (key_was_pasted()) {
            // Pasted text may not use the last key of the budget, so a long paste is cut and the
            // user still ends the line.
            if (!is_pasted_text(key) || budget == 1) continue;
        } else if (key == key_return) {
            break;
        }
        // Erasing costs no budget but gives none back: ten characters typed and erased leave 70 of
        // the 80.
        if (key == key_backspace) {
            if (length == 0) continue;
            --length;
            erase_previous_char();
            continue;
        }
        // The 80th key is not stored, so length stays at 79 or less and the zero fits in
        // input_line.
        if (--budget == 0) break;
        put_char(key);
        input_line[length++] = static_cast<char>(key);
    }
    set_text_cursor_visible(false);
    input_line[length] = '\0';
    return length;
}

uint16_t parse_input_number() {
    if (input_line[0] == '#') return parse_decimal(input_line + 1);
    uint16_t value = 0;
    // 1F gives 1 * 16 + 15 = 31; an empty line skips the loop and gives 0.
    for (const char* p = input_line; *p != '\0'; ++p) {
        int digit = hex_digit_value(static_cast<uint8_t>(*p));
        if (digit < 0) return bad_number;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

bool parse_wide_input_number(uint32_t& value) {
    const bool decimal = input_line[0] == '#';
    const char* p = decimal ? input_line + 1 : input_line;
    // A # alone is no number, while an empty line gives 0.
    if (decimal && *p == '\0') return false;
    // In 64 bits the step past the limit, at most FFFFFFFFh * 16 + 15, cannot overflow before it
    // is tested.
    uint64_t number = 0;
    for (; *p != '\0'; ++p) {
        int digit = decimal ? (*p >= '0' && *p <= '9' ? *p - '0' : -1)
                            : hex_digit_value(static_cast<uint8_t>(*p));
        if (digit < 0) return false;
        number = number * (decimal ? 10 : 16) + static_cast<unsigned>(digit);
        if (number > UINT32_MAX) return false;
    }
    // As FFFF is on the small layout, the largest number is no answer: no
    // sector, track or cluster of a volume can have it.
    if (number == UINT32_MAX) return false;
    value = static_cast<uint32_t>(number);
    return true;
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
