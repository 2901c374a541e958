// The key decoder against tables of terminal input: byte sequences as
// terminals send them, keys the curses library already named, and timings.
#include "pc/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pc::terminal;

// One input to the decoder: a raw byte from 0 to 255, or the number of a key that curses has
// already named, with the millisecond at which it arrives.
struct Unit {
    int value;
    uint32_t at_ms;
};

// Gives the whole text one arrival time, as if it came in a single read. Looping over unsigned
// char keeps a byte such as C3h at 195; as a plain char it could turn negative.
std::vector<Unit> bytes(const std::string& text, uint32_t at_ms = 0) {
    std::vector<Unit> units;
    for (unsigned char c : text) units.push_back({c, at_ms});
    return units;
}

// Events as text: "SS:CC" for a key (scan code, character) with "p" after a
// pasted one, "t" after one typed as text, "M<button>@c,r" for a mouse press, "W<0 up, 1 down>@c,r"
// for the wheel, "B" for Ctrl-Break; separated by spaces.
std::string describe(const TerminalEvents& events) {
    std::string text;
    for (const TerminalEvent& e : events) {
        char item[24];
        if (e.kind == TerminalEvent::Kind::key) {
            std::snprintf(item, sizeof item, "%02X:%02X%s%s", e.scan_code, e.character,
                          e.pasted ? "p" : "", e.text ? "t" : "");
        } else if (e.kind == TerminalEvent::Kind::mouse_press) {
            std::snprintf(item, sizeof item, "M%d@%d,%d", e.button, e.column, e.row);
        } else if (e.kind == TerminalEvent::Kind::wheel) {
            std::snprintf(item, sizeof item, "W%d@%d,%d", e.button, e.column, e.row);
        } else {
            std::snprintf(item, sizeof item, "B");
        }
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// Feeds every unit, then lets the decoder go idle long after the last one.
std::string decode(const std::vector<Unit>& units) {
    // Each case gets its own decoder, so a half-finished sequence or an open paste cannot spill
    // into the next case.
    KeyDecoder decoder;
    TerminalEvents events;
    uint32_t last = 0;
    for (const Unit& u : units) {
        decode_unit(decoder, u.value, u.at_ms, events);
        last = u.at_ms;
    }
    // A lone Esc or an unfinished sequence comes out only once its wait has run out. A full second
    // is far beyond the 25 ms an Esc is held, so whatever is still pending shows up in the result.
    decode_idle(decoder, last + 1000, events);
    return describe(events);
}

// The expected text is in the notation of describe(); an empty string means that the input must
// produce no event at all.
struct Case {
    const char* name;
    std::vector<Unit> input;
    const char* expected;
};

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(decode(c.input), c.expected) << c.name;
}

TEST(KeyDecoder, EscapeSequencesAsTerminalsSendThem) {
    // The number after the semicolon is one more than the sum of Shift 1, Alt 2 and Ctrl 4. So
    // 1;6P is 5, Ctrl with Shift, and since Ctrl wins F1 becomes 5Eh. Shift on an arrow changes
    // nothing, so Shift-Up stays 48h, while Ctrl and Alt give arrows codes of their own. The last
    // case shows that a finished sequence leaves the decoder ready for the next one in the same
    // read.
    check_cases({
        {"Up", bytes("\x1b[A"), "48:00"},
        {"Down", bytes("\x1b[B"), "50:00"},
        {"Right", bytes("\x1b[C"), "4D:00"},
        {"Left", bytes("\x1b[D"), "4B:00"},
        {"Up, application mode", bytes("\x1bOA"), "48:00"},
        {"Home", bytes("\x1b[1~"), "47:00"},
        {"End", bytes("\x1b[4~"), "4F:00"},
        {"Home, xterm", bytes("\x1b[H"), "47:00"},
        {"End, xterm", bytes("\x1bOF"), "4F:00"},
        {"Ins", bytes("\x1b[2~"), "52:00"},
        {"Del", bytes("\x1b[3~"), "53:00"},
        {"PgUp", bytes("\x1b[5~"), "49:00"},
        {"PgDn", bytes("\x1b[6~"), "51:00"},
        {"F1", bytes("\x1bOP"), "3B:00"},
        {"F4", bytes("\x1bOS"), "3E:00"},
        {"F5", bytes("\x1b[15~"), "3F:00"},
        {"F6", bytes("\x1b[17~"), "40:00"},
        {"F10", bytes("\x1b[21~"), "44:00"},
        {"F11", bytes("\x1b[23~"), "85:00"},
        {"F12", bytes("\x1b[24~"), "86:00"},
        {"F1, rxvt", bytes("\x1b[11~"), "3B:00"},
        {"F5, Linux console", bytes("\x1b[[E"), "3F:00"},
        {"Shift-F1", bytes("\x1b[1;2P"), "54:00"},
        {"Ctrl-F1", bytes("\x1b[1;5P"), "5E:00"},
        {"Alt-F1", bytes("\x1b[1;3P"), "68:00"},
        {"Ctrl-Shift-F1 counts as Ctrl", bytes("\x1b[1;6P"), "5E:00"},
        {"Shift-F10", bytes("\x1b[21;2~"), "5D:00"},
        {"Ctrl-F10", bytes("\x1b[21;5~"), "67:00"},
        {"Alt-F10", bytes("\x1b[21;3~"), "71:00"},
        {"Shift-F11", bytes("\x1b[23;2~"), "87:00"},
        {"Shift-F12", bytes("\x1b[24;2~"), "88:00"},
        {"Ctrl-F11", bytes("\x1b[23;5~"), "89:00"},
        {"Ctrl-F12", bytes("\x1b[24;5~"), "8A:00"},
        {"Alt-F11", bytes("\x1b[23;3~"), "8B:00"},
        {"Alt-F12", bytes("\x1b[24;3~"), "8C:00"},
        {"Ctrl-Left", bytes("\x1b[1;5D"), "73:00"},
        {"Ctrl-Right", bytes("\x1b[1;5C"), "74:00"},
        {"Ctrl-PgUp", bytes("\x1b[5;5~"), "84:00"},
        {"Ctrl-PgDn", bytes("\x1b[6;5~"), "76:00"},
        {"Ctrl-Home", bytes("\x1b[1;5H"), "77:00"},
        {"Ctrl-End", bytes("\x1b[1;5F"), "75:00"},
        {"Shift-Up is Up", bytes("\x1b[1;2A"), "48:00"},
        {"Alt-Up", bytes("\x1b[1;3A"), "98:00"},
        {"Shift-Tab", bytes("\x1b[Z"), "0F:00"},
        {"two keys in one read", bytes("\x1b[A\x1b[B"), "48:00 50:00"},
    });
}

TEST(KeyDecoder, KeysTheCursesLibraryNamed) {
    // Function key numbers run in blocks of twelve for each modifier: 1 to 12 plain, 13 to 24
    // Shift, 25 to 36 Ctrl, 49 to 60 Alt. So 58 is 48 + 10, Alt-F10, scan code 71h. An Esc just
    // before a named key acts as Alt, which turns F2 into 69h, one above Alt-F1. A number that
    // stands for no known key yields nothing.
    check_cases({
        {"Up", {{navigation_unit(NavigationKey::up, Modifier::none), 0}}, "48:00"},
        {"Shift-Del", {{navigation_unit(NavigationKey::del, Modifier::shift), 0}}, "53:00"},
        {"Ctrl-Left", {{navigation_unit(NavigationKey::left, Modifier::ctrl), 0}}, "73:00"},
        {"Ctrl-End", {{navigation_unit(NavigationKey::end, Modifier::ctrl), 0}}, "75:00"},
        {"F1", {{function_unit(1), 0}}, "3B:00"},
        {"F12", {{function_unit(12), 0}}, "86:00"},
        {"Shift-F1", {{function_unit(13), 0}}, "54:00"},
        {"Shift-F10", {{function_unit(22), 0}}, "5D:00"},
        {"Shift-F12", {{function_unit(24), 0}}, "88:00"},
        {"Ctrl-F1", {{function_unit(25), 0}}, "5E:00"},
        {"Ctrl-F10", {{function_unit(34), 0}}, "67:00"},
        {"Ctrl-F12", {{function_unit(36), 0}}, "8A:00"},
        {"Alt-F1", {{function_unit(49), 0}}, "68:00"},
        {"Alt-F10", {{function_unit(58), 0}}, "71:00"},
        {"Alt-F11", {{function_unit(59), 0}}, "8B:00"},
        {"Alt-F12", {{function_unit(60), 0}}, "8C:00"},
        {"Shift-Tab", {{back_tab_unit, 0}}, "0F:00"},
        {"Backspace", {{backspace_unit, 0}}, "0E:08"},
        {"Esc then a named key is Alt", {{0x1B, 0}, {function_unit(2), 0}}, "69:00"},
        {"unknown named key", {{first_named_key + 0x7FF, 0}}, ""},
    });
}

TEST(KeyDecoder, SingleBytesAndAltKeys) {
    // Some literals are split because a hex escape takes in every hex digit that follows: "\x1b1"
    // would be one oversized escape, not Esc and the digit 1. Control characters carry the scan
    // code of their letter key, so 01h comes with 1Eh, the key of A. Tab, Return and Backspace are
    // the exceptions and keep their own keys. Alt leaves the character at 0, so the scan code
    // alone tells which key it was.
    check_cases({
        {"Backspace (DEL)", bytes("\x7f"), "0E:08"},
        {"Backspace (Ctrl-H)", bytes("\x08"), "0E:08"},
        {"Return", bytes("\r"), "1C:0D"},
        {"Tab", bytes("\t"), "0F:09"},
        {"Ctrl-A", bytes("\x01"), "1E:01"},
        {"Ctrl-C", bytes("\x03"), "2E:03"},
        {"Ctrl-Z", bytes("\x1a"), "2C:1A"},
        {"a", bytes("a"), "1E:61"},
        {"A", bytes("A"), "1E:41"},
        {"1", bytes("1"), "02:31"},
        {"space", bytes(" "), "39:20"},
        {"tilde", bytes("~"), "29:7E"},
        {"Alt-q", bytes("\x1bq"), "10:00"},
        {"Alt-Q (shifted)", bytes("\x1bQ"), "10:00"},
        {"Alt-s", bytes("\x1bs"), "1F:00"},
        {"Alt-1",
         bytes("\x1b"
               "1"),
         "78:00"},
        {"Alt-9",
         bytes("\x1b"
               "9"),
         "80:00"},
        {"Alt-0",
         bytes("\x1b"
               "0"),
         "81:00"},
        {"Alt with a control key drops the Alt", bytes("\x1b\x03"), "2E:03"},
        {"Ctrl-\\ is Ctrl-Break", bytes("\x1c"), "B"},
        {"Alt-Ctrl-\\ is Ctrl-Break", bytes("\x1b\x1c"), "B"},
    });
}

TEST(KeyDecoder, Utf8TextBecomesCp437) {
    // A character above ASCII arrives with scan code 0 and the text mark. The mark is needed
    // because such codes overlap with those of Alt keys: Alt-W has scan code 11h, and 11h + 80h is
    // 91h, also the CP437 code of the ae letter. In the last two cases the broken character is
    // dropped but the ordinary key after it survives.
    check_cases({
        {"e acute", bytes("\xc3\xa9"), "00:82t"},
        {"ae: the code of Alt-W, typed as text", bytes("\xc3\xa6"), "00:91t"},
        {"light shade", bytes("\xe2\x96\x91"), "00:B0t"},
        {"no-break space", bytes("\xc2\xa0"), "00:FFt"},
        {"euro sign has no glyph", bytes("\xe2\x82\xac"), ""},
        {"smiley is not typed as Ctrl-A", bytes("\xe2\x98\xba"), ""},
        {"four-byte character", bytes("\xf0\x9f\x98\x80"), ""},
        {"stray continuation byte",
         bytes("\xa9"
               "a"),
         "1E:61"},
        {"cut-off character, then a key",
         bytes("\xc3"
               "a"),
         "1E:61"},
    });
    // With utf8 off, E9h is not taken as the start of a multi-byte character that would wait for
    // more bytes; it simply yields no event.
    KeyDecoder latin1;
    latin1.utf8 = false;
    TerminalEvents events;
    decode_unit(latin1, 0xE9, 0, events);
    EXPECT_EQ(describe(events), "") << "a non-UTF-8 terminal's high bytes are not guessed at";
}

TEST(KeyDecoder, MouseReports) {
    // X10 reports add 20h to the button and 21h to the zero-based column and row, so 24h and 28h
    // mean column 3, row 7. SGR reports write decimal numbers counted from 1, so 11;6 means 10,5,
    // and end in M for a press or m for a release. The right button is 2 on the wire but 1 in the
    // event, and the middle button is dropped. Adding 64 marks the wheel and adding 32 marks
    // movement, which is why a drag gives no press.
    check_cases({
        {"X10 left press", bytes("\x1b[M\x20\x24\x28"), "M0@3,7"},
        {"X10 right press", bytes("\x1b[M\x22\x21\x21"), "M1@0,0"},
        {"X10 release", bytes("\x1b[M\x23\x24\x28"), ""},
        {"X10 middle press", bytes("\x1b[M\x21\x24\x28"), ""},
        {"X10 wheel up", bytes("\x1b[M\x60\x24\x28"), "W0@3,7"},
        {"SGR wheel down", bytes("\x1b[<65;11;6M"), "W1@10,5"},
        {"SGR wheel, third button", bytes("\x1b[<66;11;6M"), ""},
        {"SGR left press", bytes("\x1b[<0;11;6M"), "M0@10,5"},
        {"SGR right press", bytes("\x1b[<2;80;25M"), "M1@79,24"},
        {"SGR release", bytes("\x1b[<0;11;6m"), ""},
        {"SGR drag", bytes("\x1b[<32;11;6M"), ""},
    });
}

// Between the paste marks every byte is text: keys, sequences, Ctrl-Break
// and line ends alike come out as pasted characters.
TEST(KeyDecoder, BracketedPasteIsText) {
    const std::string start = "\x1b[200~", end = "\x1b[201~";
    // Silence alone must not end a paste: these bytes come three seconds after the first letter
    // and are still text, up to the end mark.
    std::vector<Unit> stalled = bytes(start + "a");
    for (const Unit& u : bytes("\xc3\xa6y" + end, 3000)) stalled.push_back(u);
    std::vector<Unit> lost_end = bytes(start + "a");
    lost_end.push_back({0x1c, 1500});
    lost_end.push_back({'q', 1600});
    // A named key has no bytes that could stand as text, so inside a paste it is dropped. The q
    // after the end mark shows that the paste still closes properly.
    std::vector<Unit> with_named_key = bytes(start);
    with_named_key.push_back({function_unit(1), 0});
    for (const Unit& u : bytes(end + "q")) with_named_key.push_back(u);
    // A pasted control character gets the scan code of its letter key: a carriage return is 32:0D,
    // Ctrl-M, where the typed Return key is 1C:0D. Pasted characters above ASCII carry the paste
    // mark and not the text mark. Bytes that begin like an end mark are held until they fail to
    // match and then come out as text, so none are lost. The NUL is added with std::string(1,
    // '\0') because inside a literal it would end the string.
    check_cases({
        {"text, then a typed key", bytes(start + "ab" + end + "c"), "1E:61p 30:62p 2E:63"},
        {"a write-sector character and Y", bytes(start + "\xc3\xa6y" + end), "00:91p 15:79p"},
        {"an arrow key's bytes", bytes(start + "\x1b[A" + end), "1A:1Bp 1A:5Bp 1E:41p"},
        {"line end kept, NUL dropped", bytes(start + "a\r" + std::string(1, '\0') + end),
         "1E:61p 32:0Dp"},
        {"Ctrl-\\ is no break", bytes(start + "\x1c" + end), "2B:1Cp"},
        {"a start mark inside is text", bytes(start + start + end),
         "1A:1Bp 1A:5Bp 03:32p 0B:30p 0B:30p 29:7Ep"},
        {"an end mark cut short is text", bytes(start + "a\x1b[20b" + end),
         "1E:61p 1A:1Bp 1A:5Bp 03:32p 0B:30p 30:62p"},
        {"a paste that stalls for seconds stays text", stalled, "1E:61p 00:91p 15:79p"},
        {"no end mark: a Ctrl-\\ after a quiet second breaks", lost_end, "1E:61p B 10:71"},
        {"a key curses named inside is dropped", with_named_key, "10:71"},
    });
}

// Past its cap the rest of a paste is dropped up to the end mark, never typed.
TEST(KeyDecoder, PastePastItsCapIsDropped) {
    KeyDecoder decoder;
    // With room for three, a, b and c pass, while d, the two-byte character and y are dropped. The
    // end mark must still be recognised past the cap, or the q would vanish too.
    decoder.paste_cap = 3;
    TerminalEvents events;
    for (unsigned char c : std::string("\x1b[200~abcd\xc3\xa6y\x1b[201~q"))
        decode_unit(decoder, c, 0, events);
    EXPECT_EQ(describe(events), "1E:61p 30:62p 2E:63p 10:71");
}

// A read is a burst unless it held one whole key after a quiet moment.
TEST(KeyDecoder, ReadsOfMoreThanOneKeyAreBursts) {
    struct BurstCase {
        const char* name;
        std::string read;
        uint32_t quiet_ms;
        bool burst;
    };
    const BurstCase cases[] = {
        {"one key after a pause", "y", 500, false},
        {"an arrow key after a pause", "\x1b[A", 500, false},
        {"one key right after other input", "y", 3, true},
        {"two keys in one read", "yy", 500, true},
        {"a key and the start of a sequence", "y\x1b", 500, true},
        {"a key after bytes the decoder drops", "\xd5\xd5y", 500, true},
        {"a key after an unknown sequence", "\x1b[99~y", 500, true},
        {"a character typed as text", "\xc3\xa6", 500, false},
    };
    for (const BurstCase& c : cases) {
        KeyDecoder decoder;
        TerminalEvents events;
        // The whole read is decoded first and marked afterwards, since only then is it known what
        // else came with a key. Byte and event counts cannot settle it: Esc [ A and D5h D5h y are
        // both three bytes with one event, yet only the second is a burst.
        for (unsigned char byte : c.read) decode_unit(decoder, byte, 0, events);
        mark_burst(decoder, c.quiet_ms, static_cast<int>(c.read.size()), events);
        // With no events the loop below would check nothing and the case would pass unnoticed.
        ASSERT_FALSE(events.empty()) << c.name;
        for (const TerminalEvent& e : events) EXPECT_EQ(e.burst, c.burst) << c.name;
    }
}

TEST(KeyDecoder, UnknownOrBrokenSequencesLeakNothing) {
    // A sequence that is not understood is swallowed up to its final byte, so no stray digits or
    // letters reach the program as keys. Forty digits are swallowed the same way. If a control
    // byte or a named key cuts a sequence short, only the unfinished part is lost and the key that
    // cut it still arrives.
    check_cases({
        {"unknown tilde key", bytes("\x1b[99~a"), "1E:61"},
        {"unknown final byte", bytes("\x1b[1;5Xa"), "1E:61"},
        {"private mode report", bytes("\x1b[?1;2c"), ""},
        {"sequence cut by a control byte", bytes("\x1b[1\x01"), "1E:01"},
        {"overlong parameters", bytes("\x1b[" + std::string(40, '1') + "~b"), "30:62"},
        {"sequence cut by a named key",
         {{0x1B, 0}, {'[', 0}, {'1', 0}, {function_unit(1), 0}},
         "3B:00"},
    });
}

TEST(KeyDecoder, EscapeTiming) {
    // The wait is 25 ms and starts afresh with each byte of a sequence: [ at 15 and A at 30 still
    // make an arrow, because each gap is only 15 ms. A q 20 ms after Esc is Alt-q, but after 100
    // ms it is a key of its own. When Esc [ is followed by nothing, idling turns it into Alt-[.
    check_cases({
        {"Esc alone", {{0x1B, 0}}, "01:1B"},
        {"Esc, then q after the wait", {{0x1B, 0}, {'q', 100}}, "01:1B 10:71"},
        {"Esc, then q within the wait", {{0x1B, 0}, {'q', 20}}, "10:00"},
        {"Esc Esc", {{0x1B, 0}, {0x1B, 5}}, "01:1B 01:1B"},
        {"Esc, slow [ : Esc then [", {{0x1B, 0}, {'[', 60}}, "01:1B 1A:5B"},
        {"Esc [ with nothing after is Alt-[", {{0x1B, 0}, {'[', 3}}, "1A:00"},
        {"a sequence whose bytes trickle in", {{0x1B, 0}, {'[', 15}, {'A', 30}}, "48:00"},
    });

    // A lone Esc arrives as soon as its wait is over, and not before.
    KeyDecoder decoder;
    TerminalEvents events;
    // -1 means that nothing is pending, so the caller may wait for input without a time limit.
    EXPECT_EQ(decode_wait_ms(decoder, 0), -1);
    decode_unit(decoder, 0x1B, 1000, events);
    EXPECT_EQ(decode_wait_ms(decoder, 1000), 25);
    // The time left is 25 less the 10 ms already passed.
    EXPECT_EQ(decode_wait_ms(decoder, 1010), 15);
    // At 24 ms the Esc is still held, as it may yet begin a sequence; at exactly 25 ms it is
    // released.
    decode_idle(decoder, 1024, events);
    EXPECT_TRUE(events.empty());
    decode_idle(decoder, 1025, events);
    EXPECT_EQ(describe(events), "01:1B");
    EXPECT_EQ(decode_wait_ms(decoder, 1025), -1);

    // The millisecond counter may wrap between the Esc and what follows it.
    events.clear();
    // Unsigned subtraction carries across the wrap: 00000004h - FFFFFFF0h is 14h, 20 ms, which is
    // inside the wait and so makes Alt-s. Comparing the two times directly would go wrong here.
    decode_unit(decoder, 0x1B, 0xFFFFFFF0u, events);
    decode_unit(decoder, 's', 0x00000004u, events);
    EXPECT_EQ(describe(events), "1F:00");
}

}  // namespace
