// The terminal front end: curses set up in raw mode on the alternate screen,
// input read on the program's thread and decoded into PC keys and mouse
// presses, the screen presented from video memory, and the terminal handed
// to a child and taken back.
//
// Keys wait in the front end until the keyboard buffer has room, so a paste
// arrives whole and in order; while the terminal is smaller than 80 x 25
// they wait too (only a break goes through), since the user cannot see what
// they would act on. Bracketed paste is on except while a child runs:
// pasted characters reach the program marked as such. What is typed while a
// child runs is dropped when it ends. Each read of the terminal that holds
// more than one key, or follows other input within a few milliseconds, is
// marked as a burst: no hand types that, and it answers no question.
//
// After a child has run, the terminal stays in its normal screen (raw, keys
// read directly) until the next key or mouse press: what the program writes
// on the DOS console meanwhile (its request for a key) is shown as plain
// height under the child's output, so the user can read both. The first
// typed key or press brings the PC screen back.
#include "pc/terminal/terminal_front_end.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/pc.h"
#include "pc/terminal/glyphs.h"
#include "pc/terminal/held_input.h"
#include "pc/terminal/key_decoder.h"
#include "pc/terminal/terminal_restore.h"
#include "pc/terminal/terminal_screen.h"

namespace pc {

namespace {

using namespace terminal;

constexpr int escape_delay_ms = 25;     // curses' wait for the rest of a sequence
constexpr int idle_present_ms = 100;    // video memory checked this often while waiting
constexpr int frame_interval_ms = 16;   // at most about 60 frames a second
constexpr int poll_interval_us = 1000;  // poll_input reads the terminal at most this often
constexpr int lost_terminal_reads = 100;

// Mouse reporting as curses switches it on, and off again.
const char mouse_on[] = "\x1b[?1000h";
const char mouse_off[] = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l";
const char default_cursor[] = "\x1b[0 q";
const char paste_on[] = "\x1b[?2004h";
const char paste_off[] = "\x1b[?2004l";

// The xterm window-size request for the screen's 25 rows and 80 columns
// (many terminal emulators honour it; those that do not ignore it).
const char request_screen_size[] = "\x1b[8;25;80t";
// Curses reports the wheel as presses of buttons 4 (up) and 5 (down).
constexpr mmask_t wheel_up = BUTTON4_PRESSED;
constexpr mmask_t wheel_down = BUTTON5_PRESSED;

uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The coarse clock spaces the polls well enough at a fraction of the
// precise clock's cost, which counts here: poll_input runs several times for
// every sector a search reads.
uint64_t now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void write_all(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Curses keys with fixed numbers.
struct CursesKey {
    int key;
    int unit;
};
constexpr int nav(NavigationKey key, Modifier modifier = Modifier::none) {
    return navigation_unit(key, modifier);
}
const CursesKey fixed_keys[] = {
    {KEY_UP, nav(NavigationKey::up)},
    {KEY_DOWN, nav(NavigationKey::down)},
    {KEY_LEFT, nav(NavigationKey::left)},
    {KEY_RIGHT, nav(NavigationKey::right)},
    {KEY_HOME, nav(NavigationKey::home)},
    {KEY_END, nav(NavigationKey::end)},
    {KEY_PPAGE, nav(NavigationKey::page_up)},
    {KEY_NPAGE, nav(NavigationKey::page_down)},
    {KEY_IC, nav(NavigationKey::insert)},
    {KEY_DC, nav(NavigationKey::del)},
    {KEY_A1, nav(NavigationKey::home)},  // keypad corners
    {KEY_A3, nav(NavigationKey::page_up)},
    {KEY_C1, nav(NavigationKey::end)},
    {KEY_C3, nav(NavigationKey::page_down)},
    {KEY_SR, nav(NavigationKey::up, Modifier::shift)},
    {KEY_SF, nav(NavigationKey::down, Modifier::shift)},
    {KEY_SLEFT, nav(NavigationKey::left, Modifier::shift)},
    {KEY_SRIGHT, nav(NavigationKey::right, Modifier::shift)},
    {KEY_SHOME, nav(NavigationKey::home, Modifier::shift)},
    {KEY_SEND, nav(NavigationKey::end, Modifier::shift)},
    {KEY_SPREVIOUS, nav(NavigationKey::page_up, Modifier::shift)},
    {KEY_SNEXT, nav(NavigationKey::page_down, Modifier::shift)},
    {KEY_SIC, nav(NavigationKey::insert, Modifier::shift)},
    {KEY_SDC, nav(NavigationKey::del, Modifier::shift)},
    {KEY_BTAB, back_tab_unit},
    {KEY_BACKSPACE, backspace_unit},
    {KEY_ENTER, enter_unit},
};

// Modified navigation keys have no fixed numbers: terminfo names them
// (kLFT5 is Ctrl-Left) and curses numbers them per terminal.
struct ModifiedKey {
    const char* name;
    NavigationKey key;
};
const ModifiedKey modified_keys[] = {
    {"kUP", NavigationKey::up},       {"kDN", NavigationKey::down},
    {"kLFT", NavigationKey::left},    {"kRIT", NavigationKey::right},
    {"kHOM", NavigationKey::home},    {"kEND", NavigationKey::end},
    {"kPRV", NavigationKey::page_up}, {"kNXT", NavigationKey::page_down},
    {"kIC", NavigationKey::insert},   {"kDC", NavigationKey::del},
};

// A terminfo string without its padding marks ($<5>).
std::string capability(const char* name) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return {};
    std::string result;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        result += *p;
    }
    return result;
}

bool locale_is_utf8() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// True when the user's character set is UTF-8. Otherwise the terminal gets
// ASCII only (the glyphs' ASCII stand-ins), whatever the cells hold.
bool choose_utf8_locale() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && locale_is_utf8()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

void append_utf8(std::string& text, char32_t c) {
    char bytes[3];
    text.append(bytes, static_cast<size_t>(pc::encode_utf8(c, bytes)));
}

class TerminalFrontEnd;
TerminalFrontEnd* open_front_end = nullptr;
void close_open_front_end();

class TerminalFrontEnd final : public FrontEnd {
  public:
    ~TerminalFrontEnd() override { close(); }
    bool start();

    void wait_for_input() override;
    void poll_input() override;
    void present() override;
    void bell() override;
    void discard_input() override;
    int run_child(const char* line) override;
    void close() override;

  private:
    bool read_terminal();
    // The quiet time before a read that took `units` units, now ended.
    uint32_t quiet_before_read(int units);
    bool too_small() const { return LINES < fewest_terminal_rows || COLS < screen_columns; }
    void take_key(int key, TerminalEvents& events);
    void take_mouse(TerminalEvents& events);
    bool deliver(const TerminalEvents& events);
    enum class Waited { timed_out, readable, gone };
    Waited wait_on_terminal(int timeout_ms);
    void draw_now();
    void build_key_map();
    int unit_of(int key) const;

    // The terminal handed back after a child ran.
    void enter_console();
    void leave_console();
    bool read_console();
    void show_console();
    std::string console_row_text(const uint16_t* cells, int row, int width) const;

    SCREEN* screen_ = nullptr;
    TerminalScreen painter_;
    KeyDecoder decoder_;
    HeldInput held_;
    std::vector<CursesKey> key_map_;
    bool open_ = false;
    bool unicode_ = false;
    bool console_ = false;
    bool normal_screen_mid_line_ = false;  // a child's screen ended with a request for a key
    int console_row_ = 0;
    std::string console_shown_;
    uint32_t last_frame_ms_ = 0;
    uint64_t last_poll_us_ = 0;
    uint32_t last_input_ms_ = 0;  // when the terminal was last read with input (or flushed)
    uint32_t last_quiet_ms_ = 0;  // the quiet time before that read
    int units_read_ = 0;          // by the last read of the terminal
    int silent_readable_ = 0;     // readable, yet nothing to read: end of file
};

void close_open_front_end() {
    if (open_front_end != nullptr) open_front_end->close();
}

bool TerminalFrontEnd::start() {
    if (open_front_end != nullptr) return false;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("The terminal front end needs a terminal on standard input and output.\n",
                   stderr);
        return false;
    }
    unicode_ = choose_utf8_locale();
    save_terminal_settings(STDIN_FILENO);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        std::fputs("The terminal named by TERM is not known to this system.\n", stderr);
        return false;
    }
    set_term(screen_);
    if (capability("cup").empty()) {
        delscreen(screen_);
        screen_ = nullptr;
        restore_terminal_settings();
        std::fputs("The terminal named by TERM cannot place the cursor: use one that can.\n",
                   stderr);
        return false;
    }
    raw();
    nonl();  // Return arrives as 0Dh
    noecho();
    intrflush(stdscr, FALSE);
    set_escdelay(escape_delay_ms);
    if (!painter_.open(unicode_)) {
        endwin();
        delscreen(screen_);
        restore_terminal_settings();
        return false;
    }
    mousemask(BUTTON1_PRESSED | BUTTON3_PRESSED | wheel_up | wheel_down, nullptr);
    mouseinterval(0);
    build_key_map();
    decoder_.utf8 = unicode_;
    decoder_.escape_wait_ms = escape_delay_ms;

    const std::string undo = std::string(mouse_off) + paste_off + capability("sgr0") +
                             capability("cnorm") + default_cursor + capability("rmkx") +
                             capability("rmcup");
    open_ = true;
    open_front_end = this;
    arm_emergency_restore(undo, close_open_front_end);
    // Asked once, at the start: a terminal that stays smaller still works
    // from 80 x 24 and shows the notice below that.
    if (LINES < screen_rows || COLS < screen_columns) write_all(request_screen_size);
    draw_now();
    write_all(paste_on);
    return true;
}

void TerminalFrontEnd::build_key_map() {
    key_map_.assign(std::begin(fixed_keys), std::end(fixed_keys));
    for (const ModifiedKey& k : modified_keys) {
        for (int digit = 2; digit <= 8; ++digit) {
            const std::string name = k.name + std::to_string(digit);
            const std::string sequence = capability(name.c_str());
            if (sequence.empty()) continue;
            const int code = key_defined(sequence.c_str());
            if (code > 0)
                key_map_.push_back({code, navigation_unit(k.key, parameter_modifier(digit))});
        }
    }
}

int TerminalFrontEnd::unit_of(int key) const {
    for (const CursesKey& k : key_map_) {
        if (k.key == key) return k.unit;
    }
    if (key > KEY_F0 && key < KEY_F0 + 64) return function_unit(key - KEY_F0);
    return -1;
}

// ---- input ----

void TerminalFrontEnd::take_mouse(TerminalEvents& events) {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    for (int button = 0; button < 2; ++button) {
        const mmask_t pressed = button == 0 ? BUTTON1_PRESSED : BUTTON3_PRESSED;
        if ((event.bstate & pressed) == 0) continue;
        TerminalEvent e;
        e.kind = TerminalEvent::Kind::mouse_press;
        e.button = button;
        e.column = event.x;
        e.row = painter_.screen_row_at(event.y);
        events.push_back(e);
    }
    if ((event.bstate & (wheel_up | wheel_down)) != 0) {
        TerminalEvent e;
        e.kind = TerminalEvent::Kind::wheel;
        e.button = (event.bstate & wheel_up) != 0 ? 0 : 1;
        e.column = event.x;
        e.row = painter_.screen_row_at(event.y);
        events.push_back(e);
    }
}

void TerminalFrontEnd::take_key(int key, TerminalEvents& events) {
    const uint32_t now = now_ms();
    if (key == KEY_RESIZE) {
        painter_.invalidate();
    } else if (key == KEY_MOUSE) {
        take_mouse(events);
    } else if (key >= 0 && key < 0x100) {
        decode_unit(decoder_, key, now, events);
    } else {
        const int unit = unit_of(key);
        if (unit >= 0) decode_unit(decoder_, unit, now, events);
    }
}

bool TerminalFrontEnd::deliver(const TerminalEvents& events) {
    const bool unseen = !console_ && too_small();
    const bool broke = held_.add(events, unseen);
    // What is typed while the screen cannot be seen is dropped: run after
    // the resize, it would act on a screen the user never saw.
    if (unseen) held_.clear();
    return held_.release(unseen) || broke;
}

// Reads what has arrived and forgets it (a break still counts).
void TerminalFrontEnd::discard_input() {
    if (!open_) return;
    TerminalEvents events;
    if (console_) {
        pollfd terminal{STDIN_FILENO, POLLIN, 0};
        unsigned char bytes[256];
        while (::poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLIN) != 0) {
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) decode_unit(decoder_, bytes[i], now_ms(), events);
        }
    } else {
        int key;
        while ((key = wgetch(painter_.input_window())) != ERR) take_key(key, events);
    }
    held_.clear();
    // Whatever comes next soon after is part of what was dropped.
    last_input_ms_ = now_ms();
    for (const TerminalEvent& e : events)
        if (e.kind == TerminalEvent::Kind::break_key) request_break();
}

uint32_t TerminalFrontEnd::quiet_before_read(int units) {
    if (units == 0) return last_quiet_ms_;  // completions of the read before
    const uint32_t now = now_ms();
    last_quiet_ms_ = now - last_input_ms_;
    last_input_ms_ = now;
    return last_quiet_ms_;
}

// Takes everything curses has; true when a key, press or break was delivered.
bool TerminalFrontEnd::read_terminal() {
    TerminalEvents events;
    int key;
    int taken = 0;
    while (taken < 4096 && (key = wgetch(painter_.input_window())) != ERR) {
        take_key(key, events);
        ++taken;
    }
    units_read_ = taken;
    const uint32_t quiet = quiet_before_read(taken);
    decode_idle(decoder_, now_ms(), events);
    mark_burst(decoder_, quiet, taken, events);
    return deliver(events);
}

// Waits for the terminal to have input, at most timeout_ms (less while an
// escape sequence waits for its end).
TerminalFrontEnd::Waited TerminalFrontEnd::wait_on_terminal(int timeout_ms) {
    const int waiting = decode_wait_ms(decoder_, now_ms());
    if (waiting >= 0 && waiting < timeout_ms) timeout_ms = waiting;
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&terminal, 1, timeout_ms);
    if (ready < 0) return Waited::readable;  // a signal (resize, break): look again
    if (ready == 0) return Waited::timed_out;
    if ((terminal.revents & POLLIN) == 0) return Waited::gone;  // hung up
    return Waited::readable;
}

void TerminalFrontEnd::wait_for_input() {
    if (!open_) return;
    bool was_readable = false;
    for (;;) {
        if (console_) {
            show_console();
        } else {
            draw_now();
        }
        if (break_requested()) return;
        if (console_ ? read_console() : read_terminal()) return;
        silent_readable_ = was_readable && units_read_ == 0 ? silent_readable_ + 1 : 0;
        const Waited waited = silent_readable_ >= lost_terminal_reads
                                  ? Waited::gone
                                  : wait_on_terminal(idle_present_ms);
        if (waited == Waited::gone) {
            // The terminal has gone: end the program as a hang-up does.
            request_break();
            return;
        }
        was_readable = waited == Waited::readable;
    }
}

void TerminalFrontEnd::poll_input() {
    if (!open_) return;
    const uint64_t now = now_us();
    if (now - last_poll_us_ < poll_interval_us) return;
    last_poll_us_ = now;
    if (console_) {
        read_console();
        return;
    }
    present();
    read_terminal();
}

// ---- output ----

void TerminalFrontEnd::draw_now() {
    if (!open_ || console_) return;
    painter_.draw();
    last_frame_ms_ = now_ms();
}

void TerminalFrontEnd::present() {
    if (!open_) return;
    if (console_) {
        show_console();
        return;
    }
    if (now_ms() - last_frame_ms_ < frame_interval_ms) return;
    draw_now();
}

void TerminalFrontEnd::bell() {
    if (!open_) return;
    if (console_) {
        write_all("\a");
    } else {
        beep();
    }
}

// ---- a child on the terminal ----

int TerminalFrontEnd::run_child(const char* line) {
    if (!open_) return run_shell(line, nullptr);
    // The child starts on a cleared screen, from the top left corner.
    const std::string clear_normal_screen = capability("clear");
    if (!console_) {
        draw_now();
        write_all(paste_off);
        def_prog_mode();
        endwin();
        write_all(default_cursor + clear_normal_screen);
    } else {
        write_all(std::string(mouse_off) + paste_off + clear_normal_screen);
        restore_terminal_settings();
    }
    // Nothing of ours is drawn until the child has ended: this thread is the
    // only one that draws, and it waits here.
    const int status = run_shell(line, nullptr);
    const int error = errno;
    enter_console();
    errno = error;
    return status;
}

void TerminalFrontEnd::enter_console() {
    // What was typed or pasted while the child ran was meant for it.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    reset_decoder(decoder_);
    held_.clear();
    last_input_ms_ = now_ms();
    console_ = true;
    console_row_ = cursor_state().row;
    console_shown_.clear();
    set_raw_terminal_settings();
    write_all(std::string(mouse_on) + paste_on);
}

void TerminalFrontEnd::leave_console() {
    console_ = false;
    normal_screen_mid_line_ = true;
    write_all(mouse_off);
    reset_prog_mode();
    painter_.invalidate();
}

// Reads what the terminal sent while it is in its normal screen. A key or
// press ends the hand-over.
bool TerminalFrontEnd::read_console() {
    TerminalEvents events;
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    unsigned char bytes[256];
    ssize_t n = 0;
    if (::poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLIN) != 0) {
        n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) decode_unit(decoder_, bytes[i], now_ms(), events);
    }
    units_read_ = n > 0 ? static_cast<int>(n) : 0;
    const uint32_t quiet = quiet_before_read(units_read_);
    decode_idle(decoder_, now_ms(), events);
    mark_burst(decoder_, quiet, units_read_, events);
    // The request for a key is answered by a key typed on its own, never by
    // a paste or a burst.
    std::erase_if(events, [](const TerminalEvent& e) { return e.pasted || e.burst; });
    if (!deliver(events)) return false;
    leave_console();
    return true;
}

std::string TerminalFrontEnd::console_row_text(const uint16_t* cells, int row, int width) const {
    std::string text;
    int kept = 0;
    for (int column = 0; column < width; ++column) {
        const uint8_t code = static_cast<uint8_t>(cells[row * screen_columns + column]);
        if (unicode_) {
            append_utf8(text, cp437_unicode[code]);
        } else {
            text += cp437_ascii(code);
        }
        if (code != 0x00 && code != 0x20 && code != 0xFF) kept = static_cast<int>(text.size());
    }
    text.resize(static_cast<size_t>(kept));
    return text;
}

// The DOS console height written since the child ended, as plain text under
// its output: finished rows once, the cursor's row up to the cursor.
void TerminalFrontEnd::show_console() {
    uint16_t cells[screen_rows * screen_columns];
    disable_interrupts();
    std::memcpy(cells, text_buffer(), sizeof cells);
    enable_interrupts();
    const CursorState cursor = cursor_state();
    const int row = std::min(cursor.row, screen_rows - 1);
    const int column = std::min(cursor.column, screen_columns);
    std::string out;
    if (row < console_row_) {
        out += "\r\n";
        console_row_ = row;
        console_shown_.clear();
    }
    for (; console_row_ < row; ++console_row_) {
        const std::string text = console_row_text(cells, console_row_, screen_columns);
        if (text != console_shown_) out += "\r" + text + "\x1b[K";
        out += "\r\n";
        console_shown_.clear();
    }
    const std::string current = console_row_text(cells, row, column);
    if (current != console_shown_) {
        out += "\r" + current + "\x1b[K";
        console_shown_ = current;
    }
    write_all(out);
}

// ---- the end ----

void TerminalFrontEnd::close() {
    if (!open_) return;
    open_ = false;
    open_front_end = nullptr;
    disarm_emergency_restore();
    write_all(paste_off);
    if (console_) {
        console_ = false;
        write_all(mouse_off + capability("cnorm"));
        write_all("\r\n");
    } else {
        curs_set(1);
        endwin();
        write_all(default_cursor);
        // The shell's prompt goes on a line of its own.
        if (normal_screen_mid_line_) write_all("\r\n");
    }
    painter_.close();
    delscreen(screen_);
    screen_ = nullptr;
    restore_terminal_settings();
}

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end() {
    auto front_end = std::make_unique<TerminalFrontEnd>();
    if (!front_end->start()) return nullptr;
    return front_end;
}

}  // namespace pc
