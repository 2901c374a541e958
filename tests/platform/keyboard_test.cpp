// KeyCodes from the direct console input, the key status peek, and the
// mouse driver calls.
#include <vector>

#include "pc/pc.h"
#include "platform_fixture.h"

namespace {

class KeyboardTest : public PlatformTest {};

TEST_F(KeyboardTest, KeysArriveAsKeyCodes) {
    struct Case {
        bool extended;
        uint8_t code;
        uint16_t key_code;
    };
    // An extended key's code is its scan code with bit 7 set: 0x3B becomes 0xBB and 0x10 becomes
    // 0x90, while 0x80 and 0x85 have the bit already and stay as they are.
    const Case cases[] = {
        {true, 0x3B, 0xBB},                       // F1
        {true, 0x10, 0x90},                       // Alt-Q
        {true, 0x80, 0x80},                       // Alt-9
        {true, 0x85, 0x85},                       // F11
        {false, 'A', 0x41}, {false, 0x03, 0x03},  // Ctrl-C is an ordinary code here
    };
    for (const Case& k : cases) {
        if (k.extended)
            s.extended(k.code);
        else
            s.key(k.code);
    }
    std::vector<uint16_t> got;
    int status = s.run_code([&] {
        // One read for each case, although an extended key reaches the DOS call as two bytes;
        // read_key_raw has to take both, or the later codes would be out of step.
        for (size_t i = 0; i < std::size(cases); ++i) got.push_back(read_key_raw());
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].key_code) << i;
}

TEST_F(KeyboardTest, KeyReadyPeeksWithoutTakingTheKey) {
    // Each variable starts at a value its check rejects, so a step that did not run cannot pass.
    uint16_t idle = 1, waiting = 0, taken = 0;
    s.key_during_work('x');
    int status = s.run_code([&] {
        waiting = peek_key();
        taken = read_key_raw();
        idle = peek_key();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waiting & 0xFF, 'x');
    EXPECT_EQ(taken, 'x');
    EXPECT_EQ(idle, 0);
}

TEST_F(KeyboardTest, WithoutADriverOnlyTheResetIsCalled) {
    s.set_mouse_present(false);
    int status = s.run_code([] {
        mouse_detect();
        mouse_show();
        mouse_hide();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mouse_present, 0);
    EXPECT_EQ(mouse_regs.ax, 0);  // no show or hide function was prepared
}

TEST_F(KeyboardTest, PressCountsAndPositionResetOnEachQuery) {
    struct Query {
        uint16_t presses, x, y;
    };
    Query left{}, left_again{}, right{};
    bool shown = false;
    // The z comes last so that the single read_key_raw below has to wait through all three clicks
    // before it returns.
    s.click(0, 10, 5).click(0, 12, 6).click(1, 3, 4).key('z');
    int status = s.run_code([&] {
        mouse_detect();
        shown = pc::mouse_pointer_shown();
        read_key_raw();
        const std::pair<uint16_t, Query*> queries[] = {{0, &left}, {0, &left_again}, {1, &right}};
        for (auto [button, out] : queries) {
            // All four registers are set again for each query, so the count and position read
            // afterwards cannot be left over from the query before.
            mouse_regs = MouseRegs{5, button, 0, 0};
            mouse_call(&mouse_regs);
            *out = {mouse_regs.bx, mouse_regs.cx, mouse_regs.dx};
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mouse_present, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(left.presses, 2);
    // The later of the two left presses gives the position: column 12 is 96 and row 6 is 48.
    EXPECT_EQ(left.x, 12 * 8);
    EXPECT_EQ(left.y, 6 * 8);
    EXPECT_EQ(left_again.presses, 0);
    EXPECT_EQ(right.presses, 1);
    EXPECT_EQ(right.x, 3 * 8);
    EXPECT_EQ(right.y, 4 * 8);
}

}  // namespace
