// The line editor on the prompt row and the reading of numbers from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/screen.h"
#include "support/scenario.h"
#include "ui/prompt.h"

namespace {

struct NumberCase {
    const char* line;
    uint16_t value;
};

TEST(NumberInput, HexadecimalAndDecimalLines) {
    const NumberCase cases[] = {
        {"1f", 0x1F},     {"1F", 0x1F},       {"#31", 0x1F},  {"", 0},        {"#", 0xFFFF},
        {"FFFF", 0xFFFF}, {"#65535", 0xFFFF}, {"10000", 0},   {"#65536", 0},  {"12 ", 0xFFFF},
        {"G", 0xFFFF},    {"1\xC8", 0xFFFF},  // an arrow key's KeyCode in the line
        {"#1a", 0xFFFF},  {"0", 0},           {"aBc", 0xABC}, {"#00042", 42},
    };
    for (const auto& c : cases) {
        std::strcpy(input_line, c.line);
        EXPECT_EQ(parse_input_number(), c.value) << '"' << c.line << '"';
    }
}

struct LineCase {
    const char* name;
    std::string before_budget;  // keys typed first ('\b' is Backspace)
    size_t stored;              // bytes the line ends with
    char last;                  // last byte stored
};

// The line is ended by the 80th data key (Backspace costs nothing and
// gives nothing back); a Return after the script never gets read.
TEST(NumberInput, KeyBudgetOfEightyKeys) {
    const LineCase cases[] = {
        {"79 then the 80th", std::string(79, 'a') + "b", 79, 'a'},
        {"40 erased then 40 more",
         std::string(40, 'a') + std::string(40, '\b') + std::string(39, 'b') + "c", 39, 'b'},
        {"Backspace on empty line is free", std::string(5, '\b') + std::string(79, 'd') + "e", 79,
         'd'},
    };
    for (const auto& c : cases) {
        test::Scenario s;
        for (char k : c.before_budget) s.key(static_cast<uint8_t>(k));
        s.line("zz");  // must not be read: the budget already ended the line
        int16_t length = -1;
        s.run_code([&] {
            set_console_row_column(21, 0);
            length = read_line();
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(length, static_cast<int16_t>(c.stored));
        EXPECT_EQ(std::strlen(input_line), c.stored);
        EXPECT_EQ(input_line[c.stored - 1], c.last);
        // The echo holds what is stored and nothing of the ending key.
        std::string echoed = s.row(21).substr(0, c.stored);
        EXPECT_EQ(echoed, std::string(input_line));
        EXPECT_EQ(s.character(21, static_cast<int>(c.stored)), ' ');
    }
}

TEST(NumberInput, EscTabAndExtendedKeysAreData) {
    test::Scenario s;
    s.key('1').key(0x1B).key('\t').extended(0x48).key('\b').key('x').key(0x0D);
    int16_t length = -1;
    s.run_code([&] {
        set_console_row_column(21, 0);
        length = read_line();
    });
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(input_line), std::string("1\x1B\tx"));
    // Tab echoed as spaces to column 8; Backspace erased only the arrow's cell.
    EXPECT_EQ(s.character(21, 0), '1');
    EXPECT_EQ(s.character(21, 1), 0x1B);
    EXPECT_EQ(s.text(21, 2, 6), std::string(6, ' '));
    EXPECT_EQ(s.character(21, 8), 'x');
}

struct PasteCase {
    const char* name;
    std::string pasted;
    std::string typed_after;  // then Return
    std::string stored;
};

// Pasted text is typed into the line, but neither its line ends and other
// control characters nor the key budget running out end it: only the
// user's Return does.
TEST(NumberInput, PastedTextWaitsForTheUsersReturn) {
    const PasteCase cases[] = {
        {"line ends inside", "ab\rc\nd", "", "abcd"},
        {"Backspace and Tab pasted are dropped", "12\b\t3", "", "123"},
        {"79 characters fill the line, the rest is dropped", std::string(81, 'x'), "",
         std::string(79, 'x')},
        {"typed keys still edit it", "ab", "\bc", "ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Scenario s;
        s.paste(c.pasted);
        for (char k : c.typed_after) s.key(static_cast<uint8_t>(k));
        s.key('\r');
        int16_t length = -1;
        s.run_code([&] {
            set_console_row_column(21, 0);
            length = read_line();
        });
        EXPECT_EQ(length, static_cast<int16_t>(c.stored.size()));
        EXPECT_EQ(std::string(input_line), c.stored);
        EXPECT_EQ(s.row(21).substr(0, c.stored.size()), c.stored);
    }
}

TEST(NumberInput, PromptFormsAndRowsLeftBehind) {
    test::Scenario s;
    s.checkpoint([](test::Scenario& t) {
         EXPECT_EQ(t.text(21, 0, 40), "New track (precede by # for decimal):   ");
         EXPECT_EQ(t.row(22).substr(0, 14), "Left message  ");
         auto cursor = t.hardware_cursor();
         EXPECT_EQ(cursor.row, 21);
         EXPECT_EQ(cursor.column, 38);  // just after the prompt
         EXPECT_TRUE(cursor.visible);
     })
        .line("12")
        .checkpoint([](test::Scenario& t) { EXPECT_EQ(t.text(21, 0, 9), "Output fi"); })
        .line("");
    int16_t first = -1, second = -1;
    uint16_t cursor_after = 0;
    s.run_code([&] {
        set_console_row_column(22, 0);
        screen_print("Left message");
        first = prompt_line("New track", NumberHint::decimal);
        second = prompt_line("Output file: ", NumberHint::none);
        cursor_after = console_cursor;
    });
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(cursor_after, 22);  // row 22, column 0
    EXPECT_EQ(s.row(21), std::string(80, ' '));
    EXPECT_EQ(s.row(22), std::string(80, ' '));
    EXPECT_FALSE(s.hardware_cursor().visible);
}

}  // namespace
