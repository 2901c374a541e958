/*
 * Feeds the queued bytes to the PC one key per wait, then the spare Returns, and leaves the wait
 * by an exception or the handler once both are gone.
 */
#include "support/headless_front_end.h"

#include "pc/pc.h"

namespace test {

namespace {

constexpr uint8_t return_character = 0x0D;
constexpr uint8_t return_scan_code = 0x1C;

void push_headless_key(uint8_t byte) {
    // Scan code and character are both 0 here; C8h below gives scan code 48h, character 0.
    if (byte == 0)
        pc::push_key(0x00, 0);
    else if (byte < 0x80)
        pc::push_key(0x00, byte);
    else
        pc::push_key(static_cast<uint8_t>(byte & 0x7F), 0);
}

}  // namespace

void HeadlessFrontEnd::set_keys(const uint8_t* keys, size_t count, int spare_returns) {
    keys_ = keys;
    count_ = count;
    next_ = 0;
    spare_returns_ = spare_returns;
}

void HeadlessFrontEnd::wait_for_input() {
    if (next_ < count_) {
        push_headless_key(keys_[next_++]);
        return;
    }
    if (spare_returns_ > 0) {
        --spare_returns_;
        pc::push_key(return_scan_code, return_character);
        return;
    }
    if (used_up_ != nullptr) used_up_();
    throw InputUsedUp{};
}

}  // namespace test
