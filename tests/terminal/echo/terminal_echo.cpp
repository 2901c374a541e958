// A small PC program for the terminal tests: runs on the real terminal front
// end and the virtual PC, shows a known screen (every CP437 glyph, every
// colour, a blinking cell, a tick counter), then reports each key and mouse
// press it takes on the bottom row:
//   "event N: key WWWW code KK"   (BIOS word, and the KeyCode the program reads)
//   "event N: mouse B at C,R"     (button 0 left, 1 right; cell)
// A few keys also act: B, U, H set a block, underline or hidden cursor; K
// raises SIGSEGV; ! runs the command given with --child and then waits for a
// key. A break (Ctrl-\, SIGTERM, SIGHUP) ends it with status 1. Row 23 shows
// its process id.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "pc/terminal/terminal_front_end.h"

namespace {

constexpr uint8_t title_attribute = 0x1F;
constexpr uint8_t text_attribute = 0x07;
constexpr int event_row = 24;

void put_text(int row, int column, const std::string& text, uint8_t attribute) {
    uint16_t* cells = pc::text_buffer();
    pc::disable_interrupts();
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < pc::screen_columns; ++i) {
        cells[row * pc::screen_columns + column + static_cast<int>(i)] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
    pc::enable_interrupts();
}

void clear_row(int row, uint8_t attribute) {
    put_text(row, 0, std::string(pc::screen_columns, ' '), attribute);
}

// The tick counter: seconds since start, in the top right corner, written
// from the timer thread as a clock would.
std::atomic<int> ticks{0};
void on_tick() {
    const int now = ++ticks;
    if (now % 18 != 0) return;
    char text[8];
    std::snprintf(text, sizeof text, "T%04d", (now / 18) % 10000);
    put_text(0, 75, text, title_attribute);
}

void call_video(uint16_t ax, uint16_t cx, uint16_t dx) {
    pc::Registers r;
    r.ax = ax;
    r.bx = 0;
    r.cx = cx;
    r.dx = dx;
    pc::int10_video(r);
}

void draw_known_screen() {
    for (int row = 0; row < pc::screen_rows; ++row) clear_row(row, text_attribute);
    clear_row(0, title_attribute);
    put_text(0, 0, "TERMINAL ECHO", title_attribute);
    // Rows 2-5: the 256 codes, 64 to a row.
    for (int code = 0; code < 256; ++code) {
        put_text(2 + code / 64, code % 64, std::string(1, static_cast<char>(code)), text_attribute);
    }
    // Row 7: the 16 foregrounds on black; row 8: the 8 backgrounds under
    // bright white; row 9: a blinking cell.
    const char hex[] = "0123456789ABCDEF";
    for (int colour = 0; colour < 16; ++colour) {
        put_text(7, colour, std::string(1, hex[colour]), static_cast<uint8_t>(colour));
    }
    for (int colour = 0; colour < 8; ++colour) {
        put_text(8, colour, std::string(1, hex[colour]), static_cast<uint8_t>(colour << 4 | 0x0F));
    }
    put_text(9, 0, "BLINK", 0x8E);
    put_text(event_row - 1, 0, "pid " + std::to_string(getpid()), text_attribute);
    put_text(event_row, 0, "ready", text_attribute);
    call_video(0x0100, 0x0607, 0);       // underline cursor
    call_video(0x0200, 0, 12 << 8 | 5);  // row 12, column 5
}

void show_event(int number, const std::string& what) {
    clear_row(event_row, text_attribute);
    put_text(event_row, 0, "event " + std::to_string(number) + ": " + what, text_attribute);
}

uint16_t peek_key() {
    pc::Registers r;
    r.ax = 0x0100;
    pc::int16_keyboard(r);
    return r.zero ? 0 : r.ax;
}

uint8_t direct_input() {
    pc::Registers r;
    r.ax = 0x0700;
    pc::int21_dos(r);
    return static_cast<uint8_t>(r.ax);
}

// The KeyCode as the editor forms it: the character, or 80h | scan code.
uint8_t read_key_code() {
    const uint8_t character = direct_input();
    return character != 0 ? character : static_cast<uint8_t>(direct_input() | 0x80);
}

int mouse_presses(int button, int& column, int& row) {
    pc::Registers r;
    r.ax = 5;
    r.bx = static_cast<uint16_t>(button);
    pc::int33_mouse(r);
    column = r.cx / 8;
    row = r.dx / 8;
    return r.bx;
}

void run_child(const char* command) {
    const int status = pc::exec_command(command);
    pc::dos_write(1, "\nstatus " + std::to_string(status) + ", press a key");
    while (peek_key() == 0) {
    }
    read_key_code();
    draw_known_screen();
}

void act_on(uint8_t code, const char* child) {
    if (code == 'B') call_video(0x0100, 0x0007, 0);
    if (code == 'U') call_video(0x0100, 0x0607, 0);
    if (code == 'H') call_video(0x0100, 0x2000, 0);
    if (code == 'K') std::raise(SIGSEGV);
    if (code == '!' && child != nullptr) run_child(child);
}

void on_signal(int) {
    pc::request_break();
}

}  // namespace

int main(int argc, char** argv) {
    const char* child = argc == 3 && std::strcmp(argv[1], "--child") == 0 ? argv[2] : nullptr;
    pc::reset();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);

    pc::FrontEnd* terminal = pc::make_terminal_front_end().release();
    if (terminal == nullptr) return 2;
    pc::attach_front_end(terminal);
    pc::Registers vector;
    vector.ax = 0x251C;
    vector.pointer = pc::handler_address(on_tick);
    pc::int21_dos(vector);
    pc::start_timer_thread();

    draw_known_screen();
    for (int event = 1;; ++event) {
        int column = 0, row = 0;
        bool shown = false;
        for (int button = 0; button < 2 && !shown; ++button) {
            if (mouse_presses(button, column, row) == 0) continue;
            show_event(event, "mouse " + std::to_string(button) + " at " + std::to_string(column) +
                                  "," + std::to_string(row));
            shown = true;
        }
        if (shown) continue;
        const uint16_t word = peek_key();
        if (word == 0) {
            --event;
            continue;
        }
        const uint8_t code = read_key_code();
        char text[32];
        std::snprintf(text, sizeof text, "key %04X code %02X", word, code);
        show_event(event, text);
        act_on(code, child);
    }
}
