// Screen output: cells stored straight into the text buffer at the
// ConsoleCursor in the ScreenAttribute; the BIOS video service only for the
// mode, clearing, the hardware cursor, its shape and the border.
#include "platform/screen.h"

#include <cstdarg>
#include <cstring>

#include "app/disc_state.h"
#include "pc/pc.h"
#include "platform/message_format.h"

VideoInfo video_info;
uint8_t screen_attribute = 0x07;
uint16_t console_cursor = 0;
char format_buffer[256];

namespace {

constexpr uint16_t screen_rows = 25;
constexpr char hex_digits[] = "0123456789ABCDEF";

// Depth of the runs of cell writes this thread has open. A run takes the
// cell lock once for a whole message or dump line instead of once per cell;
// the clock's tick (another thread) still waits for the lock, so each of its
// cells is written whole, as before.
thread_local int open_cell_runs = 0;

class CellRun {
public:
    CellRun() {
        if (open_cell_runs++ == 0) pc::disable_interrupts();
    }
    ~CellRun() {
        if (--open_cell_runs == 0) pc::enable_interrupts();
    }
    CellRun(const CellRun&) = delete;
    CellRun& operator=(const CellRun&) = delete;
};

struct VideoMode {
    uint8_t mode, columns, page;
};

VideoMode query_video_mode() {
    pc::Registers r;
    r.ax = 0x0F00;
    pc::int10_video(r);
    return {static_cast<uint8_t>(r.ax), static_cast<uint8_t>(r.ax >> 8),
            static_cast<uint8_t>(r.bx >> 8)};
}

uint16_t* cell_buffer() {
    return video_info.text_buffer ? video_info.text_buffer : pc::text_buffer();
}

bool is_control(uint8_t code) { return code == 0x09 || code == 0x0A || code == 0x0D; }

// Writes the text at the ConsoleCursor as put_char would, one character at a
// time: ordinary characters are stored straight into the row (the run is
// held), tabs, line feeds and carriage returns go through put_char.
void emit_text(const char* text) {
    CellRun run;
    uint16_t* buffer = cell_buffer();
    const uint16_t columns = video_info.columns;
    const uint16_t attribute = static_cast<uint16_t>(screen_attribute << 8);
    // The cursor is kept in locals: the stores into the buffer could
    // otherwise be taken to change it.
    uint16_t row = console_row();
    uint16_t column = console_column();
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t code = static_cast<uint8_t>(*p);
        if (is_control(code)) {
            set_console_row_column(row, column);
            put_char(code);
            row = console_row();
            column = console_column();
            continue;
        }
        if (row < screen_rows && column < columns) buffer[row * columns + column] = code | attribute;
        if (++column >= columns) {
            column = 0;
            ++row;
        }
        if (row >= screen_rows) row = 0;
    }
    set_console_row_column(row, column);
}

void emit_hex(uint16_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        emit_char(hex_digits[(value >> shift) & 0xF]);
}

}  // namespace

void video_init() {
    VideoMode m = query_video_mode();
    video_info.page = m.page;
    video_info.mode = m.mode;
    video_info.columns = m.columns;
    // The PC has one text buffer of 80 columns, used for every mode and page
    // (B000h in mode 7 and B800h otherwise come to the same cells here). A
    // wider report is held to it so no write can leave the buffer.
    if (video_info.columns == 0 || video_info.columns > pc::screen_columns)
        video_info.columns = pc::screen_columns;
    video_info.text_buffer = pc::text_buffer();
}

void write_cell(uint16_t column, uint16_t row, uint16_t cell) {
    if (row >= screen_rows || column >= video_info.columns) return;
    if (open_cell_runs != 0) {
        cell_buffer()[row * video_info.columns + column] = cell;
        return;
    }
    pc::disable_interrupts();
    cell_buffer()[row * video_info.columns + column] = cell;
    pc::enable_interrupts();
}

void emit_char(uint16_t c) {
    uint16_t row = console_row();
    uint16_t column = console_column();
    uint8_t code = static_cast<uint8_t>(c);
    if (code == 0x0A) {
        ++row;
    } else if (code == 0x0D) {
        column = 0;
    } else {
        write_cell(column, row, static_cast<uint16_t>(code | (screen_attribute << 8)));
        if (++column >= video_info.columns) {
            column = 0;
            ++row;
        }
    }
    if (row >= screen_rows) row = 0;
    set_console_row_column(row, column);
}

void put_char(uint16_t c) {
    uint8_t code = static_cast<uint8_t>(c);
    if (code == 0x09) {
        do emit_char(' ');
        while (console_column() % 8 != 0);
    } else if (code == 0x0A) {
        emit_char(0x0A);
        emit_char(0x0D);
    } else {
        emit_char(code);
    }
}

void screen_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut at 255 characters.
    format_message(format_buffer, sizeof format_buffer, format, arguments);
    va_end(arguments);
    emit_text(format_buffer);
}

void blank_to_eol() {
    const uint16_t row = console_row();
    const uint16_t columns = video_info.columns;
    if (row >= screen_rows) return;
    const uint16_t blank = static_cast<uint16_t>(' ' | (screen_attribute << 8));
    CellRun run;
    uint16_t* line = cell_buffer() + row * columns;
    for (uint16_t column = console_column(); column < columns; ++column) line[column] = blank;
}

void bios_clear_screen() {
    VideoMode m = query_video_mode();
    pc::Registers scroll;
    scroll.ax = 0x0600;
    scroll.bx = static_cast<uint16_t>(screen_attribute << 8);
    scroll.cx = 0x0000;
    scroll.dx = static_cast<uint16_t>(((screen_rows - 1) << 8) | ((m.columns - 1) & 0xFF));
    pc::int10_video(scroll);
    pc::Registers cursor;
    cursor.ax = 0x0200;
    cursor.bx = static_cast<uint16_t>(m.page << 8);
    cursor.dx = 0x0000;
    pc::int10_video(cursor);
}

void video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    pc::Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int10_video(r);
}

void set_hardware_cursor(uint16_t row, uint16_t column) {
    VideoMode m = query_video_mode();
    video_bios(0x0200, static_cast<uint16_t>(m.page << 8), 0,
               static_cast<uint16_t>(((row & 0xFF) << 8) | (column & 0xFF)));
}

void print_dump_line(uint16_t offset) {
    uint16_t p = static_cast<uint16_t>(disc.view_section * 256 + offset);
    // The mask keeps a stray section or offset inside the buffer.
    auto byte_at = [p](int j) { return sector_buffer[(p + j) & (sector_buffer_size - 1)]; };
    CellRun run;
    screen_attribute = 0x1E;
    emit_hex(p, 4);
    emit_char(' ');
    screen_attribute = 0x1F;
    for (int j = 0; j < 16; ++j) {
        emit_char(' ');
        emit_hex(byte_at(j), 2);
    }
    emit_char(' ');
    emit_char(' ');
    screen_attribute = 0x17;
    for (int j = 0; j < 16; ++j) {
        uint8_t b = byte_at(j) & 0x7F;
        emit_char(b == 0x7F || b < 0x20 ? '.' : b);
    }
    put_char(0x0A);
}

void reset_screen_state() {
    video_info = VideoInfo{};
    screen_attribute = 0x07;
    console_cursor = 0;
    std::memset(format_buffer, 0, sizeof format_buffer);
}
