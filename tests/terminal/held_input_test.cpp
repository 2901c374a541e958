// Held input against the PC's keyboard buffer: keys wait for room and keep
// their order, nothing passes while the terminal is too small, a break
// always passes.
#include "pc/terminal/held_input.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"

namespace {

using namespace pc::terminal;

TerminalEvent key(uint8_t character, bool pasted = false) {
    TerminalEvent e;
    e.character = character;
    e.pasted = pasted;
    return e;
}

// The characters waiting in the PC's buffer, taken out.
std::string take_all() {
    std::string taken;
    pc::Registers r;
    for (r.ax = 0x0100, pc::int16_keyboard(r); !r.zero; r.ax = 0x0100, pc::int16_keyboard(r)) {
        pc::Registers read;
        read.ax = 0x0700;
        pc::int21_dos(read);
        taken += static_cast<char>(read.ax & 0xFF);
    }
    return taken;
}

class HeldInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::reset();
        pc::set_break_handler([](int) {});  // a break is noted, the test goes on
    }
    void TearDown() override { pc::reset(); }
    HeldInput held_;
};

TEST_F(HeldInputTest, APasteLongerThanTheBufferArrivesWholeAndInOrder) {
    std::string text;
    TerminalEvents events;
    for (int i = 0; i < 200; ++i) {
        text += static_cast<char>('a' + i % 26);
        events.push_back(key(static_cast<uint8_t>(text.back()), true));
    }
    EXPECT_FALSE(held_.add(events, false));
    std::string arrived;
    while (held_.release(false)) arrived += take_all();
    EXPECT_EQ(arrived, text);
    EXPECT_TRUE(held_.empty());
}

TEST_F(HeldInputTest, NothingPassesWhileTooSmallButABreak) {
    TerminalEvent press;
    press.kind = TerminalEvent::Kind::mouse_press;
    press.column = 3;
    press.row = 4;
    held_.add({key('x'), press, key(0x03, true)}, true);
    EXPECT_FALSE(held_.release(true));
    EXPECT_FALSE(pc::break_requested()) << "a pasted Ctrl-C is text";
    EXPECT_EQ(take_all(), "");

    EXPECT_TRUE(held_.add({key(0x03)}, true)) << "a typed Ctrl-C breaks";
    EXPECT_TRUE(pc::break_requested());
    TerminalEvent ctrl_break;
    ctrl_break.kind = TerminalEvent::Kind::break_key;
    EXPECT_TRUE(held_.add({ctrl_break}, false));

    EXPECT_TRUE(held_.release(false));
    EXPECT_EQ(take_all(), std::string("x\x03"));
}

}  // namespace
