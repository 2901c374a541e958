// A front end with no terminal, for the benchmark, the fuzz targets and any
// test that needs no screen: nothing is shown, keys come from a byte queue,
// and a wait with no key left calls the used-up handler (by default it
// throws InputUsedUp). Owns only its key queue; touches the PC only by
// pushing keys.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/front_end.h"

namespace test {

// Thrown by the default used-up handler.
struct InputUsedUp {};

// One byte is one key: 01h-7Fh an ordinary key with that character code,
// 80h-FFh the extended key with that KeyCode, 00h the extended key 80h.
class HeadlessFrontEnd : public pc::FrontEnd {
  public:
    // Keys for this run; after them `spare_returns` Return keys, then the
    // used-up handler.
    void set_keys(const uint8_t* keys, size_t count, int spare_returns = 0);
    // Size of the part of the queue taken so far.
    size_t keys_taken() const { return next_; }
    // What a wait does once every key is taken (it must not return).
    void on_input_used_up(void (*handler)()) { used_up_ = handler; }

    void wait_for_input() override;
    void poll_input() override {}
    void present() override {}
    void bell() override {}
    // Host commands are never run headless.
    int run_child(const char*) override { return 0; }
    void close() override {}

  private:
    const uint8_t* keys_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    int spare_returns_ = 0;
    void (*used_up_)() = nullptr;
};

}  // namespace test
