// The program's standard streams over the DOS console of the virtual PC.
#include "platform/console.h"

#include <cstring>

#include "pc/pc.h"
#include "platform/screen.h"

namespace {
constexpr int standard_output = 1;
constexpr int standard_error = 2;
}  // namespace

void sound_bell() {
    pc::dos_write(standard_output, "\a", 1);
}

// Standard output is a text stream: a line feed goes out as carriage return
// and line feed, so the next line starts at column 0.
void write_standard_output(const char* text) {
    while (*text != '\0') {
        const size_t run = std::strcspn(text, "\n");
        pc::dos_write(standard_output, text, run);
        text += run;
        if (*text == '\n') {
            pc::dos_write(standard_output, "\r\n", 2);
            ++text;
        }
    }
}

void write_standard_error(const char* text) {
    pc::dos_write(standard_error, text, std::strlen(text));
}

size_t read_console_line(char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    return pc::dos_read_line(buffer, capacity);
}

void install_interrupt_handler(void (*handler)(int)) {
    pc::set_break_handler(handler);
}

int run_command_line(const char* line) {
    return pc::exec_command(line);
}

void follow_console_cursor() {
    const pc::CursorState cursor = pc::cursor_state();
    set_console_row_column(static_cast<uint16_t>(cursor.row), static_cast<uint16_t>(cursor.column));
}

void end_program(int status) {
    pc::exit_program(status);
}
