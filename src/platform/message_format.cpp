// A small formatter for screen messages. The status line is formatted for
// every sector a search passes, so the general formatter's cost per call
// (locale, stream set-up) is worth avoiding; the output is the same.
#include "platform/message_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char lower_digits[] = "0123456789abcdef";
constexpr char upper_digits[] = "0123456789ABCDEF";
// Keeps widths and precisions small enough for int arithmetic; larger ones go to vsnprintf.
constexpr int widest_field = 4096;

// A bounded writer: at never passes last, and whatever does not fit is dropped silently, so a
// message is cut rather than overrun.
struct Output {
    char* at;
    char* last;  // where the terminating zero goes at the latest
    void put(char c) {
        if (at < last) *at++ = c;
    }
    void repeat(char c, int count) {
        for (; count > 0; --count) put(c);
    }
    void text(const char* s, size_t length) {
        const size_t room = static_cast<size_t>(last - at);
        if (length > room) length = room;
        std::memcpy(at, s, length);
        at += length;
    }
};

struct Field {
    bool left = false;
    bool zero = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: "%.s" reads as precision 0 and prints
    // nothing.
    int precision = -1;
    bool is_long = false;
    char conversion = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A width or precision; one above widest_field reads as widest_field + 1.
int read_number(const char*& f) {
    int n = 0;
    while (is_digit(*f)) {
        n = n * 10 + (*f - '0');
        // Capping inside the loop keeps n from overflowing on a long run of digits, while the loop
        // still consumes them all.
        if (n > widest_field) n = widest_field + 1;
        ++f;
    }
    return n;
}

// Reads the conversion after a '%'; false for one this formatter leaves to
// vsnprintf.
bool read_field(const char*& f, Field& field) {
    for (;; ++f) {
        // Flags may come in any order and repeat. Zeros are taken here, so in "%05d" the 0 is a
        // flag and the width is 5.
        if (*f == '-')
            field.left = true;
        else if (*f == '0')
            field.zero = true;
        else
            break;
    }
    if (*f == '*') return false;
    field.width = read_number(f);
    if (*f == '.') {
        ++f;
        if (*f == '*') return false;
        field.precision = read_number(f);
    }
    if (field.width > widest_field || field.precision > widest_field) return false;
    if (*f == 'l') {
        field.is_long = true;
        ++f;
    }
    // Anything not parsed above lands here as the conversion, such as '+', '#' or the second l of
    // "%lld"; put_conversion then rejects it.
    field.conversion = *f;
    // A lone '%' at the end must stop here, before f steps past the terminating zero.
    if (field.conversion == '\0') return false;
    ++f;
    return true;
}

// Digits of `value`, most significant first, ending at `space_end`. The
// divisors are constants, so no division instruction is needed.
const char* decimal_digits(unsigned long value, char* space_end) {
    char* p = space_end;
    // The test comes last so that a value of 0 still yields one digit.
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

const char* hex_digits(unsigned long value, const char* digits, char* space_end) {
    char* p = space_end;
    do {
        *--p = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return p;
}

inline void pad_field(Output& out, const Field& field, bool negative, const char* body,
                      size_t length) {
    // The sign counts towards the width and goes before zeros but after spaces. For -42, "%05d"
    // has used 3 and pad 2 and gives -0042, while "%5d" gives two spaces and -42. A '-' flag
    // overrides '0'.
    const int used = static_cast<int>(length) + (negative ? 1 : 0);
    const int pad = field.width > used ? field.width - used : 0;
    const bool zeros = field.zero && !field.left;
    if (!field.left && !zeros) out.repeat(' ', pad);
    if (negative) out.put('-');
    if (zeros) out.repeat('0', pad);
    out.text(body, length);
    if (field.left) out.repeat(' ', pad);
}

bool put_number(Output& out, const Field& field, va_list* arguments) {
    // For numbers a precision sets the least count of digits, which pad_field does not handle, so
    // vsnprintf takes it.
    if (field.precision >= 0) return false;
    // Room for the 20 digits of the largest 64-bit value; there is no terminator, as the length is
    // passed on.
    char space[24];
    char* end = space + sizeof space;
    bool negative = false;
    const char* body;
    if (field.conversion == 'd' || field.conversion == 'i') {
        const long v = field.is_long ? va_arg(*arguments, long) : va_arg(*arguments, int);
        negative = v < 0;
        // Negating as unsigned is defined even for the lowest long, whose magnitude does not fit
        // in a long.
        body = decimal_digits(
            negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v), end);
    } else {
        const unsigned long v =
            field.is_long ? va_arg(*arguments, unsigned long) : va_arg(*arguments, unsigned int);
        if (field.conversion == 'u')
            body = decimal_digits(v, end);
        else
            body = hex_digits(v, field.conversion == 'X' ? upper_digits : lower_digits, end);
    }
    pad_field(out, field, negative, body, static_cast<size_t>(end - body));
    return true;
}

bool put_conversion(Output& out, const Field& field, va_list* arguments) {
    switch (field.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            return put_number(out, field, arguments);
        case 'c': {
            if (field.zero || field.is_long) return false;
            const char c = static_cast<char>(va_arg(*arguments, int));
            pad_field(out, field, false, &c, 1);
            return true;
        }
        case 's': {
            if (field.zero || field.is_long) return false;
            const char* s = va_arg(*arguments, const char*);
            if (s == nullptr) return false;
            // With a precision the string need not be terminated, so no more than that many bytes
            // may be read.
            const size_t length = field.precision >= 0
                                      ? strnlen(s, static_cast<size_t>(field.precision))
                                      : std::strlen(s);
            pad_field(out, field, false, s, length);
            return true;
        }
        case '%':
            if (field.left || field.zero || field.width != 0 || field.precision >= 0) return false;
            out.put('%');
            return true;
        default:
            return false;
    }
}

// Copies the text up to the next conversion or the end; returns where it
// stopped.
const char* copy_literal(Output& out, const char* f) {
    const char* end = strchrnul(f, '%');
    out.text(f, static_cast<size_t>(end - f));
    return end;
}

// On false, part of the text may already be in the buffer and some arguments consumed;
// format_message then starts over with vsnprintf.
bool format_simply(Output& out, const char* f, va_list* arguments) {
    while (*f != '\0') {
        if (*f != '%') {
            f = copy_literal(out, f);
            continue;
        }
        ++f;
        Field field;
        if (!read_field(f, field) || !put_conversion(out, field, arguments)) return false;
    }
    return true;
}

}  // namespace

void format_message(char* buffer, size_t capacity, const char* format, va_list arguments) {
    // With no room even for the terminator nothing is written, and capacity - 1 below would wrap
    // round.
    if (capacity == 0) return;
    // Each attempt reads the arguments from its own copy.
    va_list attempt;
    // The helpers share this copy through a pointer, so each va_arg moves on for the next one,
    // while arguments stays at the first for vsnprintf.
    va_copy(attempt, arguments);
    Output out{buffer, buffer + capacity - 1};
    const bool done = format_simply(out, format, &attempt);
    va_end(attempt);
    if (done)
        *out.at = '\0';
    else
        std::vsnprintf(buffer, capacity, format, arguments);
}

void format_thousands(char* buffer, size_t capacity, unsigned long long value) {
    if (capacity == 0) return;
    char reversed[32];
    size_t length = 0;
    do {
        // Digits are built backwards, with commas at indexes 3, 7, 11 and so on: 1234567 becomes
        // 765,432,1 and is then copied out reversed as 1,234,567. The largest value takes 20
        // digits and 6 commas, within the 32 bytes.
        if (length % 4 == 3) reversed[length++] = ',';
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    size_t at = 0;
    while (length > 0 && at + 1 < capacity) buffer[at++] = reversed[--length];
    // A short buffer keeps the leading characters: with capacity 4, 1234567 comes out as "1,2".
    buffer[at] = '\0';
}
