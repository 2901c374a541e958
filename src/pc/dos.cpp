// The DOS functions the program calls through INT 21h, and the DOS console:
// teletype output for the standard streams, the bell and line input with
// echo.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/front_end.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace pc {

namespace {

constexpr uint8_t console_attribute = 0x07;
constexpr uint8_t bell_character = 0x07;

// The scan code of an extended key whose 0 the last function 07h returned.
int pending_scan = -1;
std::string stream_text[3];
bool keep_output = false;

uint8_t direct_console_input() {
    if (pending_scan >= 0) {
        uint8_t scan = static_cast<uint8_t>(pending_scan);
        pending_scan = -1;
        return scan;
    }
    detail::wait_for_key();
    uint16_t word = detail::take_key();
    uint8_t character = static_cast<uint8_t>(word);
    if (character == 0) pending_scan = word >> 8;
    return character;
}

void echo(const char* text) {
    for (; *text != '\0'; ++text) detail::teletype(static_cast<uint8_t>(*text), console_attribute);
}

void set_al(Registers& r, uint8_t value) {
    r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | value);
}

}  // namespace

void int21_dos(Registers& r) {
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    uint8_t al = static_cast<uint8_t>(r.ax);
    detail::enter_service(function == 0x07 ? detail::Service::other : detail::Service::work);
    r.carry = false;
    switch (function) {
        case 0x02: {
            char c = static_cast<char>(r.dx);
            dos_write(1, &c, 1);
            break;
        }
        case 0x07:
            set_al(r, direct_console_input());
            break;
        case 0x0D:
            detail::disc_reset();
            break;
        case 0x25:
            detail::set_vector_at(al, r.pointer);
            break;
        case 0x35:
            r.pointer = detail::vector_at(al);
            break;
        case 0x4C:
            exit_program(al);
        default:
            r.carry = true;
            r.ax = 0x0001;  // invalid function
            break;
    }
}

void dos_write(int stream, const char* text, size_t length) {
    detail::enter_service(detail::Service::work);
    if (stream != 1 && stream != 2) return;
    bool kept = stream == 2 || keep_output;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == bell_character) {
            if (FrontEnd* f = front_end()) f->bell();
            continue;
        }
        detail::teletype(c, console_attribute);
        if (kept) stream_text[stream].push_back(static_cast<char>(c));
    }
}

void dos_write(int stream, const std::string& text) {
    dos_write(stream, text.data(), text.size());
}

size_t dos_read_line(char* buffer, size_t capacity) {
    detail::enter_service(detail::Service::work);
    size_t length = 0;
    for (;;) {
        detail::wait_for_key();
        uint8_t c = static_cast<uint8_t>(detail::take_key());
        // Pasted text is typed into the line; only the user ends it.
        if (last_key_source().pasted && (c < 0x20 || c == 0x7F)) continue;
        if (c == '\r' || c == '\n') {
            echo("\r\n");
            break;
        }
        if (c == '\b' || c == 0x7F) {
            if (length > 0) {
                --length;
                echo("\b \b");
            }
        } else if (c == 0x03) {
            // Ctrl-C: the break runs now; a handler that returns gets a
            // fresh line.
            echo("^C\r\n");
            request_break();
            check_break();
            length = 0;
        } else if (c >= 0x20) {
            if (length + 1 < capacity) buffer[length] = static_cast<char>(c);
            ++length;
            detail::teletype(c, console_attribute);
        }
    }
    if (capacity > 0) buffer[std::min(length, capacity - 1)] = '\0';
    return length;
}

const std::string& console_text(int stream) {
    static const std::string none;
    return stream == 1 || stream == 2 ? stream_text[stream] : none;
}

void keep_console_output(bool keep) {
    keep_output = keep;
}

int exec_command(const char* line) {
    detail::enter_service(detail::Service::work);
    FrontEnd* f = front_end();
    if (f == nullptr) return run_shell(line, nullptr);
    const int status = f->run_child(line);
    const int error = errno;
    // Keys that waited while the child had the terminal were not meant for
    // the program: its next question is answered by a key typed after.
    drop_typed_ahead();
    errno = error;
    return status;
}

namespace detail {

void drop_pending_scan() {
    pending_scan = -1;
}

void reset_console() {
    pending_scan = -1;
    for (std::string& s : stream_text) s.clear();
    keep_output = false;
}

}  // namespace detail

}  // namespace pc
