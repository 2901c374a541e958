// A front end with no terminal for the benchmark: nothing is shown, no input
// ever arrives. Owns nothing but itself; touches no PC state.
#pragma once
#include "pc/front_end.h"

namespace bench {

class HeadlessFrontEnd final : public pc::FrontEnd {
  public:
    // The benchmark never waits for a key: a program that does (a disc
    // error report, a prompt) would wait forever, so the run ends instead.
    void wait_for_input() override;
    void poll_input() override {}
    void present() override {}
    void bell() override {}
    int run_child(const char* line) override;
    void close() override {}
};

}  // namespace bench
