// The terminal key decoder: turns what a terminal sends (bytes, and keys the
// curses library already recognised) into PC keyboard words (scan code and
// character), mouse presses and Ctrl-Break. A pure function of the input units
// and the time each arrived: it reads no file descriptor and no clock.
#pragma once
#include <cstdint>
#include <vector>

namespace pc::terminal {

// An input unit is a byte (0-255) or one of these named keys, which the
// front end gives for keys the curses library decoded itself.
enum class Modifier : int { none = 0, shift = 1, alt = 2, ctrl = 3 };
enum class NavigationKey : int {
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del
};
constexpr int navigation_key_count = 10;
constexpr int first_named_key = 0x1000;
constexpr int navigation_unit(NavigationKey key, Modifier modifier) {
    return first_named_key + static_cast<int>(modifier) * 16 + static_cast<int>(key);
}
// Function keys numbered as terminfo does: F1-F12 plain, F13-F24 Shift,
// F25-F36 Ctrl, F37-F48 Ctrl-Shift, F49-F60 Alt, F61-F72 Alt-Shift.
constexpr int function_unit(int number) {
    return first_named_key + 0x100 + number;
}
constexpr int back_tab_unit = first_named_key + 0x200;
constexpr int backspace_unit = first_named_key + 0x201;
constexpr int enter_unit = first_named_key + 0x202;

struct TerminalEvent {
    enum class Kind : uint8_t { key, mouse_press, break_key, wheel };
    Kind kind = Kind::key;
    uint8_t scan_code = 0;  // key: the PC keyboard word
    uint8_t character = 0;
    bool pasted = false;      // key: a character of a bracketed paste
    bool text = false;        // key: a character from 80h typed as text
    bool burst = false;       // key: came with other input (see mark_burst)
    int button = 0;           // mouse press: 0 left, 1 right; wheel: 0 up, 1 down
    int column = 0, row = 0;  // cell counted from 0
    bool operator==(const TerminalEvent&) const = default;
};
using TerminalEvents = std::vector<TerminalEvent>;

// The modifier of an xterm key parameter (1 + Shift 1, Alt 2, Ctrl 4), as
// in ESC [ 1 ; 5 D and in terminfo names such as kLFT5; Ctrl wins over Alt
// over Shift, as a PC keyboard has one modifier per key.
Modifier parameter_modifier(int parameter);

// Decoder state: the units of an escape sequence or of a UTF-8 character
// that has not finished yet.
struct KeyDecoder {
    // How long an Esc waits for a following unit (Alt-key or sequence).
    uint32_t escape_wait_ms = 25;
    // Bytes from 80h are UTF-8 (mapped back to CP437); otherwise dropped.
    bool utf8 = true;
    // A paste ends only at its end mark, however long it stalls; past this
    // many bytes the rest of it is dropped. A Ctrl-\ after this long without
    // input still breaks, so a paste whose end mark is lost holds no one.
    uint32_t paste_cap = 1 << 16;
    uint32_t paste_gap_ms = 1000;
    static constexpr int capacity = 32;
    int pending[capacity] = {};
    int pending_count = 0;
    uint32_t last_unit_ms = 0;
    // Inside a bracketed paste: every unit is text up to the end mark, of
    // which `end_mark_seen` bytes have arrived.
    bool in_paste = false;
    int end_mark_seen = 0;
    uint32_t paste_bytes = 0;
};

// Keys closer than this to the input before them came in one burst.
constexpr uint32_t burst_gap_ms = 10;

// One unit that arrived at `now_ms`; what it completes is appended to `out`.
void decode_unit(KeyDecoder& decoder, int unit, uint32_t now_ms, TerminalEvents& out);
// No unit arrived by `now_ms`: completes a waiting Esc (or drops a broken
// sequence) once its wait is over.
void decode_idle(KeyDecoder& decoder, uint32_t now_ms, TerminalEvents& out);
// Milliseconds from `now_ms` until decode_idle has something to complete;
// -1 when nothing waits.
int decode_wait_ms(const KeyDecoder& decoder, uint32_t now_ms);
// Marks the keys of one read of the terminal (`events`, what its `units`
// completed) as a burst, unless the read held one complete key and nothing
// else, and came `quiet_ms` (burst_gap_ms or more) after the input before it.
// Units the decoder dropped count: a character typed as itself is alone only
// in a read of one unit.
void mark_burst(const KeyDecoder& decoder, uint32_t quiet_ms, int units, TerminalEvents& events);
// Forgets a half-read sequence or paste (the terminal's input was flushed).
void reset_decoder(KeyDecoder& decoder);

}  // namespace pc::terminal
