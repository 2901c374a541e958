// Fuzz target: the line editor and the number readers. Every input byte is a
// key (see support/headless_front_end.h); prompts are answered one after another
// until the keys run out. Each line must be what a model of the line editor
// makes of the same keys, and each number what a model of the readers makes
// of the line. The whole input as text also goes through the decimal reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_run.h"
#include "platform/clock.h"
#include "platform/key_codes.h"
#include "ui/prompt.h"

namespace {

constexpr int key_budget = 80;
constexpr uint16_t bad_number = 0xFFFF;

uint8_t key_code_of(uint8_t byte) {
    return byte == 0 ? 0x80 : byte;
}

// The lines the keys type: Return ends a line, Backspace takes a byte back,
// the 80th other key ends the line unstored. A line cut off by the end of
// the keys is not typed.
std::vector<std::string> model_lines(const uint8_t* keys, size_t count) {
    std::vector<std::string> lines;
    std::string line;
    int budget = key_budget;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t key = key_code_of(keys[i]);
        if (key == key_backspace) {
            if (!line.empty()) line.pop_back();
            continue;
        }
        if (key != key_return && --budget != 0) {
            line += static_cast<char>(key);
            continue;
        }
        lines.push_back(line);
        line.clear();
        budget = key_budget;
    }
    return lines;
}

uint16_t model_decimal(const std::string& text) {
    if (text.empty()) return bad_number;
    uint16_t value = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9') return bad_number;
        value = static_cast<uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

uint16_t model_number(const std::string& line) {
    if (!line.empty() && line[0] == '#') return model_decimal(line.substr(1));
    uint16_t value = 0;
    for (unsigned char c : line) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        const unsigned char upper = c & 0xDF;
        if (upper >= 'A' && upper <= 'F') digit = upper - 'A' + 10;
        if (digit < 0) return bad_number;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

struct Answer {
    std::string line;
    int16_t length;
    uint16_t number, decimal;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    fuzz::require(parse_decimal(text.c_str()) == model_decimal(text), "decimal reader");

    static fuzz::HeadlessFrontEnd front_end;
    fuzz::start_run(front_end);
    front_end.set_keys(data, size);
    std::vector<Answer> answers;
    fuzz::run_program_code([&] {
        clock_enable(true, 0x3C);
        for (bool hint = false;; hint = !hint) {
            const int16_t length =
                prompt_line("New track", hint ? NumberHint::decimal : NumberHint::none);
            const uint16_t decimal = input_line[0] != '\0' ? parse_decimal(input_line + 1) : 0;
            answers.push_back({input_line, length, parse_input_number(), decimal});
        }
    });
    fuzz::end_run();

    const std::vector<std::string> expected = model_lines(data, size);
    fuzz::require(answers.size() == expected.size(), "one answer per typed line");
    for (size_t i = 0; i < answers.size(); ++i) {
        const Answer& a = answers[i];
        fuzz::require(a.line == expected[i], "the line holds the keys typed");
        fuzz::require(a.length == static_cast<int16_t>(a.line.size()) && a.length <= 79,
                      "the length is that of the line, at most 79");
        fuzz::require(a.number == model_number(a.line), "number reader");
        if (!a.line.empty())
            fuzz::require(a.decimal == model_decimal(a.line.substr(1)), "decimal reader on a line");
    }
    return 0;
}
