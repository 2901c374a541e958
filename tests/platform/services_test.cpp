// The allocation seam and the standard streams.
#include <string>

#include "platform/console.h"
#include "platform_fixture.h"

namespace {

// Makes memory, bell, stream and line-input calls and checks what comes back or what the scenario
// recorded. Code that uses a stream goes through s.run_code, with its input lines queued
// beforehand.
class ServicesTest : public PlatformTest {};

TEST_F(ServicesTest, AllocationsFailAfterTheAllowedCount) {
    fail_allocations_after(2);
    void* a = allocate_block(100);
    // 70,000 bytes is more than a 16-bit size could express.
    void* b = allocate_block(70000);
    void* c = allocate_block(10);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    release_block(a);
    release_block(b);
    // Ends the failing, as the next request shows; a block of zero bytes still gets a real
    // pointer, which is released like the others.
    reset_memory_state();
    void* d = allocate_block(0);
    EXPECT_NE(d, nullptr);
    release_block(d);
}

TEST_F(ServicesTest, BellAndMessagesGoToTheirStreams) {
    int status = s.run_code([] {
        sound_bell();
        write_standard_output("out");
        write_standard_error("MORVANE aborted. System cleaned up\n");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.bell_count(), 1);
    EXPECT_EQ(s.standard_output(), "out");
    EXPECT_EQ(s.standard_error(), "MORVANE aborted. System cleaned up\n");
}

TEST_F(ServicesTest, ConsoleLineReportsALineThatDidNotFit) {
    char buffer[8];
    size_t fitted = 0, too_long = 0;
    std::string first;
    s.line("KEYS.MRV").line("A-MUCH-LONGER-NAME");
    int status = s.run_code([&] {
        char wide[16];
        fitted = read_console_line(wide, sizeof wide);
        first = wide;
        too_long = read_console_line(buffer, sizeof buffer);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fitted, 8u);
    EXPECT_EQ(first, "KEYS.MRV");
    // The name has 18 characters: a result of at least the buffer's size means it did not fit, and
    // the buffer keeps 7 characters and the terminator.
    EXPECT_GE(too_long, sizeof buffer);
    EXPECT_EQ(std::string(buffer).size(), 7u);
}

}  // namespace
