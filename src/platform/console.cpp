// The program's standard streams over the DOS console of the virtual PC.
#include "platform/console.h"

#include <cstring>

#include "pc/pc.h"

namespace {
constexpr int standard_output = 1;
constexpr int standard_error = 2;
}  // namespace

void sound_bell() {
    pc::dos_write(standard_output, "\a", 1);
}

void write_standard_output(const char* text) {
    pc::dos_write(standard_output, text, std::strlen(text));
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
