// Screen output: cells stored straight into the text buffer at the
// ConsoleCursor in the ScreenAttribute; the BIOS video service only for the
// mode, clearing, the hardware cursor, its shape and the border.
#include "platform/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "pc/pc.h"
#include "platform/message_format.h"

VideoInfo video_info;
uint8_t screen_attribute = 0x07;
uint16_t console_cursor = 0;
char format_buffer[256];

namespace {

constexpr uint16_t screen_rows = 25;

// Only the clock's tick writes cells from another thread (the timer's), and
// only the last cells of row 0; the front ends read the cells on the
// program's own thread. So the lock that stands for "interrupts disabled" is
// taken for writes to row 0, where the tick may be writing at the same
// moment, and the other rows are written without it.
class RowLock {
  public:
    explicit RowLock(uint16_t row) : held_(row == 0) {
        if (held_) pc::disable_interrupts();
    }
    ~RowLock() {
        if (held_) pc::enable_interrupts();
    }
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;

  private:
    bool held_;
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

// Stores characters from `text[i]` on into cells with the attribute, in
// blocks of a fixed size (which the compiler widens at once) while whole
// blocks remain; returns where it stopped.
template <size_t block>
size_t store_blocks(uint16_t* __restrict cells, const uint8_t* __restrict text, size_t count,
                    uint16_t attribute, size_t i) {
    for (; i + block <= count; i += block)
        for (size_t k = 0; k < block; ++k)
            cells[i + k] = static_cast<uint16_t>(text[i + k] | attribute);
    return i;
}

// Stores `count` characters of `text` into cells with the attribute.
void store_run(uint16_t* cells, const uint8_t* text, size_t count, uint16_t attribute) {
    size_t i = store_blocks<16>(cells, text, count, attribute, 0);
    i = store_blocks<4>(cells, text, count, attribute, i);
    store_blocks<1>(cells, text, count, attribute, i);
}

bool is_control(uint8_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D;
}

// Writes the text at the ConsoleCursor as put_char would, one character at a
// time. Runs of ordinary characters that fit on the cursor's row are stored
// straight into the row; tabs, line feeds, carriage returns and a cursor off
// the screen go through put_char.
void emit_text(const char* text) {
    uint16_t* buffer = cell_buffer();
    const uint16_t columns = video_info.columns;
    const uint16_t attribute = static_cast<uint16_t>(screen_attribute << 8);
    // The cursor is kept in locals: the stores into the buffer could
    // otherwise be taken to change it.
    uint16_t row = console_row();
    uint16_t column = console_column();
    const char* p = text;
    while (*p != '\0') {
        if (is_control(static_cast<uint8_t>(*p)) || row >= screen_rows || column >= columns) {
            set_console_row_column(row, column);
            put_char(static_cast<uint8_t>(*p++));
            row = console_row();
            column = console_column();
            continue;
        }
        // The run ends at a tab, line feed or carriage return, at the end of
        // the text, or at the end of the row.
        const size_t n = std::min<size_t>(std::strcspn(p, "\t\n\r"), columns - column);
        {
            RowLock lock(row);
            store_run(buffer + row * columns + column, reinterpret_cast<const uint8_t*>(p), n,
                      attribute);
        }
        p += n;
        column = static_cast<uint16_t>(column + n);
        if (column >= columns) {
            column = 0;
            if (++row >= screen_rows) row = 0;
        }
    }
    set_console_row_column(row, column);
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
    RowLock lock(row);
    cell_buffer()[row * video_info.columns + column] = cell;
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
    RowLock lock(row);
    uint16_t* line = cell_buffer() + row * columns;
    if (console_column() < columns) std::fill(line + console_column(), line + columns, blank);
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

void emit_cells(const uint16_t* cells, uint16_t count) {
    const uint16_t row = console_row();
    const uint16_t column = console_column();
    if (row < screen_rows && column + count <= video_info.columns) {
        // The whole run fits on the cursor's row: one run of stores.
        RowLock lock(row);
        std::memcpy(cell_buffer() + row * video_info.columns + column, cells,
                    count * sizeof *cells);
        set_console_row_column(row, static_cast<uint16_t>(column + count));
        return;
    }
    // Cell by cell, wrapping as the console does.
    for (uint16_t k = 0; k < count; ++k) {
        screen_attribute = static_cast<uint8_t>(cells[k] >> 8);
        emit_char(cells[k] & 0xFF);
    }
}

void reset_screen_state() {
    video_info = VideoInfo{};
    screen_attribute = 0x07;
    console_cursor = 0;
    std::memset(format_buffer, 0, sizeof format_buffer);
}
