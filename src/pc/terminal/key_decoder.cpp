// The terminal key decoder. Sequences handled: xterm-style CSI and SS3 keys
// with modifier parameters (ESC [ 1 ; 5 D), rxvt and Linux console function
// keys, Esc-prefixed Alt keys, X10 and SGR mouse reports (presses and the
// wheel), bracketed pastes, UTF-8 text. Anything it does not know is dropped
// whole, never passed on as typed characters.
#include "pc/terminal/key_decoder.h"

#include <cstddef>
#include <limits>

#include "pc/terminal/glyphs.h"

namespace pc::terminal {

namespace {

constexpr int escape = 0x1B;
constexpr int control_backslash = 0x1C;  // our Ctrl-Break

// PC scan codes of the US keyboard for the printable ASCII characters 20h-7Eh.
const uint8_t ascii_scan_codes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0-7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A-G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P-W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a-g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p-w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// Scan codes of the navigation keys: plain (Shift gives the same), Ctrl, Alt.
struct NavigationCodes {
    uint8_t plain, ctrl, alt;
};
const NavigationCodes navigation_codes[navigation_key_count] = {
    {0x48, 0x8D, 0x98},  // up
    {0x50, 0x91, 0xA0},  // down
    {0x4B, 0x73, 0x9B},  // left
    {0x4D, 0x74, 0x9D},  // right
    {0x47, 0x77, 0x97},  // home
    {0x4F, 0x75, 0x9F},  // end
    {0x49, 0x84, 0x99},  // page up
    {0x51, 0x76, 0xA1},  // page down
    {0x52, 0x92, 0xA2},  // insert
    {0x53, 0x93, 0xA3},  // delete
};

// Scan codes of F1 and of F11 for each modifier; F2-F10 and F12 follow on.
struct FunctionCodes {
    uint8_t f1, f11;
};
const FunctionCodes function_codes[4] = {
    {0x3B, 0x85},  // none
    {0x54, 0x87},  // shift
    {0x68, 0x8B},  // alt
    {0x5E, 0x89},  // ctrl
};

// Modifier of each group of twelve terminfo function keys.
const Modifier function_groups[6] = {Modifier::none, Modifier::shift, Modifier::ctrl,
                                     Modifier::ctrl, Modifier::alt,   Modifier::alt};

// The keys of "ESC [ n ~" by n, and of a final letter (CSI or SS3).
struct NumberedKey {
    int number;
    int unit;  // a plain navigation or function unit
};
const NumberedKey tilde_keys[] = {
    {1, navigation_unit(NavigationKey::home, Modifier::none)},
    {2, navigation_unit(NavigationKey::insert, Modifier::none)},
    {3, navigation_unit(NavigationKey::del, Modifier::none)},
    {4, navigation_unit(NavigationKey::end, Modifier::none)},
    {5, navigation_unit(NavigationKey::page_up, Modifier::none)},
    {6, navigation_unit(NavigationKey::page_down, Modifier::none)},
    {7, navigation_unit(NavigationKey::home, Modifier::none)},
    {8, navigation_unit(NavigationKey::end, Modifier::none)},
    {11, function_unit(1)},
    {12, function_unit(2)},
    {13, function_unit(3)},
    {14, function_unit(4)},
    {15, function_unit(5)},
    {17, function_unit(6)},
    {18, function_unit(7)},
    {19, function_unit(8)},
    {20, function_unit(9)},
    {21, function_unit(10)},
    {23, function_unit(11)},
    {24, function_unit(12)},
};
const NumberedKey letter_keys[] = {
    {'A', navigation_unit(NavigationKey::up, Modifier::none)},
    {'B', navigation_unit(NavigationKey::down, Modifier::none)},
    {'C', navigation_unit(NavigationKey::right, Modifier::none)},
    {'D', navigation_unit(NavigationKey::left, Modifier::none)},
    {'H', navigation_unit(NavigationKey::home, Modifier::none)},
    {'F', navigation_unit(NavigationKey::end, Modifier::none)},
    {'P', function_unit(1)},
    {'Q', function_unit(2)},
    {'R', function_unit(3)},
    {'S', function_unit(4)},
    {'Z', back_tab_unit},
    {'M', enter_unit},  // keypad Enter in application mode (SS3 only)
};

TerminalEvent key_event(uint8_t scan_code, uint8_t character) {
    TerminalEvent e;
    e.scan_code = scan_code;
    e.character = character;
    return e;
}

// ---- single keys ----

uint8_t scan_code_of(int ascii) {
    return ascii >= 0x20 && ascii < 0x7F ? ascii_scan_codes[ascii - 0x20] : 0;
}

void emit_navigation(NavigationKey key, Modifier modifier, TerminalEvents& out) {
    const NavigationCodes& codes = navigation_codes[static_cast<int>(key)];
    uint8_t scan = modifier == Modifier::ctrl  ? codes.ctrl
                   : modifier == Modifier::alt ? codes.alt
                                               : codes.plain;
    out.push_back(key_event(scan, 0));
}

void emit_function(int index, Modifier modifier, TerminalEvents& out) {
    const FunctionCodes& codes = function_codes[static_cast<int>(modifier)];
    const int scan = index < 10 ? codes.f1 + index : codes.f11 + index - 10;
    out.push_back(key_event(static_cast<uint8_t>(scan), 0));
}

// A named unit, with Alt added when an Esc came before it.
void emit_named(int unit, bool alt, TerminalEvents& out) {
    const int offset = unit - first_named_key;
    if (offset >= 0 && offset < 4 * 16 && offset % 16 < navigation_key_count) {
        Modifier modifier = alt ? Modifier::alt : static_cast<Modifier>(offset / 16);
        emit_navigation(static_cast<NavigationKey>(offset % 16), modifier, out);
    } else if (unit >= function_unit(1) && unit <= function_unit(72)) {
        const int number = unit - function_unit(1);
        Modifier modifier = alt ? Modifier::alt : function_groups[number / 12];
        emit_function(number % 12, modifier, out);
    } else if (unit == back_tab_unit) {
        out.push_back(key_event(0x0F, 0));
    } else if (unit == backspace_unit) {
        out.push_back(key_event(0x0E, 0x08));
    } else if (unit == enter_unit) {
        out.push_back(key_event(0x1C, 0x0D));
    }
}

// A byte below 80h typed on its own.
void emit_ascii(int byte, TerminalEvents& out) {
    if (byte == control_backslash) {
        TerminalEvent e;
        e.kind = TerminalEvent::Kind::break_key;
        out.push_back(e);
    } else if (byte == 0x08 || byte == 0x7F) {
        out.push_back(key_event(0x0E, 0x08));
    } else if (byte == 0x09) {
        out.push_back(key_event(0x0F, 0x09));
    } else if (byte == 0x0D) {
        out.push_back(key_event(0x1C, 0x0D));
    } else if (byte == escape) {
        out.push_back(key_event(0x01, 0x1B));
    } else if (byte == 0x00) {
        out.push_back(key_event(0x03, 0x00));  // Ctrl-@, as Ctrl-2 on a PC
    } else if (byte < 0x20) {
        out.push_back(key_event(scan_code_of(byte + 0x40), static_cast<uint8_t>(byte)));
    } else {
        out.push_back(key_event(scan_code_of(byte), static_cast<uint8_t>(byte)));
    }
}

// Esc then a byte below 80h within the escape wait: Alt and that key.
// Returns false when there is no Alt form and the byte stands alone.
bool emit_alt_ascii(int byte, TerminalEvents& out) {
    if (byte >= '1' && byte <= '9') {
        out.push_back(key_event(static_cast<uint8_t>(0x78 + byte - '1'), 0));
    } else if (byte == '0') {
        out.push_back(key_event(0x81, 0));
    } else if (byte == '-') {
        out.push_back(key_event(0x82, 0));
    } else if (byte == '=') {
        out.push_back(key_event(0x83, 0));
    } else if (byte == ' ') {
        out.push_back(key_event(0x39, ' '));
    } else if (byte == 0x08 || byte == 0x7F) {
        out.push_back(key_event(0x0E, 0));
    } else if (byte == 0x0D) {
        out.push_back(key_event(0x1C, 0));
    } else if (byte == 0x09) {
        out.push_back(key_event(0xA5, 0));
    } else if (byte > 0x20 && byte < 0x7F) {
        out.push_back(key_event(scan_code_of(byte), 0));  // letters: either case
    } else {
        return false;
    }
    return true;
}

// ---- escape sequences ----

// A plain unit with a modifier added.
int with_modifier(int unit, Modifier modifier) {
    if (unit >= function_unit(1) && unit <= function_unit(12)) {
        const int group = modifier == Modifier::shift  ? 1
                          : modifier == Modifier::ctrl ? 2
                          : modifier == Modifier::alt  ? 4
                                                       : 0;
        return unit + group * 12;
    }
    if (unit >= first_named_key && unit < first_named_key + navigation_key_count) {
        return unit + static_cast<int>(modifier) * 16;
    }
    return unit;
}

template <std::size_t N>
int lookup(const NumberedKey (&table)[N], int number) {
    for (const NumberedKey& key : table) {
        if (key.number == number) return key.unit;
    }
    return 0;
}

struct Parameters {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
    char prefix = 0;  // '<' (SGR mouse), '?' ...
};

// Parses the parameter bytes between "ESC [" and the final byte.
Parameters parse_parameters(const int* bytes, int length) {
    Parameters p;
    int i = 0;
    if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F)
        p.prefix = static_cast<char>(bytes[i++]);
    if (i < length) p.count = 1;
    for (; i < length; ++i) {
        if (bytes[i] == ';') {
            ++p.count;
        } else if (bytes[i] >= '0' && bytes[i] <= '9' && p.count <= 4) {
            int& v = p.values[p.count - 1];
            if (v < 10000) v = v * 10 + (bytes[i] - '0');
        }
    }
    return p;
}

void emit_mouse_press(int button_bits, int column, int row, TerminalEvents& out) {
    // Motion reports carry bit 32, the wheel bit 64; button 3 is a release.
    if ((button_bits & 32) != 0) return;
    const int button = button_bits & 3;
    const bool wheel = (button_bits & 64) != 0;
    if (wheel ? button > 1 : button != 0 && button != 2) return;
    if (column < 0 || row < 0) return;
    TerminalEvent e;
    e.kind = wheel ? TerminalEvent::Kind::wheel : TerminalEvent::Kind::mouse_press;
    e.button = button == 0 ? 0 : 1;
    e.column = column;
    e.row = row;
    out.push_back(e);
}

// A complete "ESC [ parameters final" sequence.
void emit_csi(const int* parameters, int length, int final_byte, TerminalEvents& out) {
    const Parameters p = parse_parameters(parameters, length);
    if (p.prefix == '<') {
        if (final_byte == 'M' && p.count == 3) {
            emit_mouse_press(p.values[0], p.values[1] - 1, p.values[2] - 1, out);
        }
        return;
    }
    if (p.prefix != 0) return;
    int unit = 0;
    Modifier modifier = Modifier::none;
    if (final_byte == '~') {
        unit = lookup(tilde_keys, p.values[0]);
        if (p.count >= 2) modifier = parameter_modifier(p.values[1]);
    } else if (final_byte != 'M') {
        unit = lookup(letter_keys, final_byte);
        if (p.count >= 2) modifier = parameter_modifier(p.values[1]);
    }
    if (unit != 0) emit_named(with_modifier(unit, modifier), false, out);
}

bool is_parameter_byte(int unit) {
    return unit >= 0x20 && unit <= 0x3F;
}

enum class Progress { incomplete, done, broken };

// Looks at the pending "ESC [ ..." or "ESC O ..." units (at least three).
Progress try_sequence(const int* p, int n, TerminalEvents& out) {
    const int last = p[n - 1];
    if (last >= 0x100) return Progress::broken;
    // X10 mouse report: ESC [ M then three bytes, each offset by 32.
    if (p[1] == '[' && p[2] == 'M') {
        if (n < 6) return Progress::incomplete;
        emit_mouse_press(p[3] - 32, p[4] - 33, p[5] - 33, out);
        return Progress::done;
    }
    if (last > 0x7E || last < 0x20) return Progress::broken;
    if (is_parameter_byte(last)) return Progress::incomplete;
    if (p[1] == 'O') {
        // SS3, with the modifier as its parameter on some terminals.
        const int unit = lookup(letter_keys, last);
        const Parameters params = parse_parameters(p + 2, n - 3);
        if (unit != 0) {
            emit_named(with_modifier(unit, parameter_modifier(params.values[0])), false, out);
        }
        return Progress::done;
    }
    // Linux console function keys: ESC [ [ A .. E.
    if (p[2] == '[') {
        if (n == 3) return Progress::incomplete;
        if (last >= 'A' && last <= 'E') emit_named(function_unit(last - 'A' + 1), false, out);
        return Progress::done;
    }
    emit_csi(p + 2, n - 3, last, out);
    return Progress::done;
}

// ---- the pending units ----

void clear(KeyDecoder& d) {
    d.pending_count = 0;
}

int utf8_length(int lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void emit_utf8(const int* p, int n, TerminalEvents& out) {
    char32_t c = static_cast<char32_t>(p[0] & (0x7F >> n));
    for (int i = 1; i < n; ++i) c = (c << 6) | static_cast<char32_t>(p[i] & 0x3F);
    const int code = unicode_to_cp437(c);
    if (code < 0) return;
    TerminalEvent e = key_event(code < 0x80 ? scan_code_of(code) : 0, static_cast<uint8_t>(code));
    e.text = code >= 0x80;
    out.push_back(e);
}

void start_unit(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out);

// ---- bracketed paste ----

const char paste_start[] = "\x1b[200~";
const char paste_end[] = "\x1b[201~";
constexpr int paste_mark_length = 6;

bool is_paste_start(const int* p, int n) {
    if (n != paste_mark_length) return false;
    for (int i = 0; i < n; ++i)
        if (p[i] != static_cast<unsigned char>(paste_start[i])) return false;
    return true;
}

// One pasted character: text, never a key. NUL has no character to give.
void emit_pasted(int code, TerminalEvents& out) {
    if (code <= 0 || code > 0xFF) return;
    TerminalEvent e = key_event(0, static_cast<uint8_t>(code));
    if (code < 0x20)
        e.scan_code = scan_code_of(code + 0x40);
    else if (code < 0x80)
        e.scan_code = scan_code_of(code);
    e.pasted = true;
    out.push_back(e);
}

void emit_pasted_utf8(const int* p, int n, TerminalEvents& out) {
    char32_t c = static_cast<char32_t>(p[0] & (0x7F >> n));
    for (int i = 1; i < n; ++i) c = (c << 6) | static_cast<char32_t>(p[i] & 0x3F);
    emit_pasted(unicode_to_cp437(c), out);
}

// A byte of pasted text (the end mark is looked for before this); past the
// cap, dropped.
void paste_byte(KeyDecoder& d, int unit, TerminalEvents& out) {
    if (d.paste_bytes >= d.paste_cap) return;
    ++d.paste_bytes;
    if (d.pending_count > 0) {
        if (unit >= 0x80 && unit <= 0xBF) {
            d.pending[d.pending_count++] = unit;
            if (d.pending_count == utf8_length(d.pending[0])) {
                emit_pasted_utf8(d.pending, d.pending_count, out);
                clear(d);
            }
            return;
        }
        clear(d);  // a broken UTF-8 character is dropped
    }
    if (d.utf8 && utf8_length(unit) != 0) {
        d.pending[0] = unit;
        d.pending_count = 1;
    } else if (unit < 0x80 || !d.utf8) {
        emit_pasted(unit, out);
    }
}

// The end mark's bytes that arrived were text after all.
void release_end_mark(KeyDecoder& d, TerminalEvents& out) {
    const int seen = d.end_mark_seen;
    d.end_mark_seen = 0;
    for (int i = 0; i < seen; ++i) paste_byte(d, static_cast<unsigned char>(paste_end[i]), out);
}

void end_paste(KeyDecoder& d, TerminalEvents& out) {
    release_end_mark(d, out);
    clear(d);
    d.in_paste = false;
}

void continue_paste(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out) {
    const bool after_quiet = now_ms - d.last_unit_ms >= d.paste_gap_ms;
    d.last_unit_ms = now_ms;
    if (unit >= first_named_key) return;  // a sequence curses read out of the text
    if (unit == control_backslash && after_quiet) {
        end_paste(d, out);
        emit_ascii(unit, out);
        return;
    }
    if (unit == static_cast<unsigned char>(paste_end[d.end_mark_seen])) {
        if (++d.end_mark_seen < paste_mark_length) return;
        d.end_mark_seen = 0;
        end_paste(d, out);
        return;
    }
    release_end_mark(d, out);
    if (unit == escape) {
        d.end_mark_seen = 1;
        return;
    }
    paste_byte(d, unit, out);
}

// Adds a unit to a pending Esc sequence.
void continue_escape(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out) {
    if (d.pending_count == 1) {
        clear(d);
        if (unit == escape) {
            out.push_back(key_event(0x01, 0x1B));
            start_unit(d, unit, now_ms, out);
        } else if (unit >= first_named_key) {
            emit_named(unit, true, out);
        } else if (unit == '[' || unit == 'O') {
            d.pending[0] = escape;
            d.pending[1] = unit;
            d.pending_count = 2;
        } else if (unit >= 0x80 || !emit_alt_ascii(unit, out)) {
            start_unit(d, unit, now_ms, out);
        }
        return;
    }
    if (d.pending_count >= KeyDecoder::capacity) {
        // Too long to be a key: parameters are swallowed up to the final byte.
        if (is_parameter_byte(unit)) return;
        clear(d);
        if (unit < 0x40 || unit > 0x7E) start_unit(d, unit, now_ms, out);
        return;
    }
    d.pending[d.pending_count++] = unit;
    if (is_paste_start(d.pending, d.pending_count)) {
        clear(d);
        d.in_paste = true;
        d.paste_bytes = 0;
        d.last_unit_ms = now_ms;
        return;
    }
    const Progress progress = try_sequence(d.pending, d.pending_count, out);
    if (progress == Progress::incomplete) return;
    clear(d);
    if (progress == Progress::broken) start_unit(d, unit, now_ms, out);
}

void continue_utf8(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out) {
    if (unit < 0x80 || unit > 0xBF) {
        clear(d);
        start_unit(d, unit, now_ms, out);
        return;
    }
    d.pending[d.pending_count++] = unit;
    if (d.pending_count < utf8_length(d.pending[0])) return;
    emit_utf8(d.pending, d.pending_count, out);
    clear(d);
}

// A unit with nothing pending before it.
void start_unit(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out) {
    if (unit >= first_named_key) {
        emit_named(unit, false, out);
    } else if (unit == escape || (d.utf8 && utf8_length(unit) != 0)) {
        d.pending[0] = unit;
        d.pending_count = 1;
        d.last_unit_ms = now_ms;
    } else if (unit < 0x80) {
        emit_ascii(unit, out);
    }
}

// What a pending run that waited too long stands for.
void finish_stale(KeyDecoder& d, TerminalEvents& out) {
    if (d.pending[0] == escape) {
        if (d.pending_count == 1) {
            out.push_back(key_event(0x01, 0x1B));
        } else if (d.pending_count == 2) {
            emit_alt_ascii(d.pending[1], out);  // Alt-[ or Alt-O typed
        }
    }
    clear(d);
}

bool stale(const KeyDecoder& d, uint32_t now_ms) {
    return now_ms - d.last_unit_ms >= d.escape_wait_ms;
}

}  // namespace

Modifier parameter_modifier(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    if (bits & 4) return Modifier::ctrl;
    if (bits & 2) return Modifier::alt;
    if (bits & 1) return Modifier::shift;
    return Modifier::none;
}

void decode_unit(KeyDecoder& d, int unit, uint32_t now_ms, TerminalEvents& out) {
    if (unit < 0) return;
    if (d.in_paste) {
        continue_paste(d, unit, now_ms, out);
        return;
    }
    if (d.pending_count > 0 && stale(d, now_ms)) finish_stale(d, out);
    if (d.pending_count == 0) {
        start_unit(d, unit, now_ms, out);
        return;
    }
    d.last_unit_ms = now_ms;
    if (d.pending[0] == escape) {
        continue_escape(d, unit, now_ms, out);
    } else {
        continue_utf8(d, unit, now_ms, out);
    }
}

void decode_idle(KeyDecoder& d, uint32_t now_ms, TerminalEvents& out) {
    if (d.in_paste) return;
    if (d.pending_count > 0 && stale(d, now_ms)) finish_stale(d, out);
}

int decode_wait_ms(const KeyDecoder& d, uint32_t now_ms) {
    if (d.pending_count == 0 || d.in_paste) return -1;
    const uint32_t waited = now_ms - d.last_unit_ms;
    return waited >= d.escape_wait_ms ? 0 : static_cast<int>(d.escape_wait_ms - waited);
}

// The most units a key's read may hold when it held that key alone: one for
// a character typed as itself, a UTF-8 character's bytes for text, any for a
// key a sequence names (its character is 0).
int most_units_alone(const TerminalEvent& e) {
    if (e.kind != TerminalEvent::Kind::key || e.character == 0)
        return std::numeric_limits<int>::max();
    return e.text ? 4 : 1;
}

void mark_burst(const KeyDecoder& d, uint32_t quiet_ms, int units, TerminalEvents& events) {
    const bool alone = events.size() == 1 && units <= most_units_alone(events[0]) &&
                       d.pending_count == 0 && !d.in_paste && quiet_ms >= burst_gap_ms;
    if (alone) return;
    for (TerminalEvent& e : events) e.burst = true;
}

void reset_decoder(KeyDecoder& d) {
    clear(d);
    d.in_paste = false;
    d.end_mark_seen = 0;
}

}  // namespace pc::terminal
