// The headless front end the benchmark and the fuzz targets run on: one byte
// is one key, spare Returns follow, and a wait with nothing left unwinds
// (or calls the used-up handler).
#include "support/headless_front_end.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "platform/keyboard.h"

namespace test {
namespace {

class HeadlessTest : public ::testing::Test {
  protected:
    HeadlessTest() {
        pc::reset();
        pc::attach_front_end(&front_end);
    }
    ~HeadlessTest() override { pc::reset(); }
    HeadlessFrontEnd front_end;
};

TEST_F(HeadlessTest, BytesBecomeKeysThenSpareReturnsThenTheWaitUnwinds) {
    const uint8_t bytes[] = {'a', 0xBB, 0x00, 0x7F};
    front_end.set_keys(bytes, sizeof bytes, 1);
    const uint16_t expected[] = {'a', 0xBB, 0x80, 0x7F, 0x0D};
    for (uint16_t key : expected) EXPECT_EQ(read_key_raw(), key);
    EXPECT_EQ(front_end.keys_taken(), sizeof bytes);
    EXPECT_THROW(read_key_raw(), InputUsedUp);
}

struct HandlerCalled {};

TEST_F(HeadlessTest, UsedUpHandlerRunsInsteadOfTheDefault) {
    front_end.set_keys(nullptr, 0);
    front_end.on_input_used_up([] { throw HandlerCalled{}; });
    EXPECT_THROW(read_key_raw(), HandlerCalled);
}

}  // namespace
}  // namespace test
