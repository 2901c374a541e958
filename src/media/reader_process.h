// Work that may crash, stall or run out of memory (a library parsing a file
// from anywhere) done in a child process of its own, so that the editor goes
// on whatever happens there. The child answers with bytes over a pipe.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

struct ReaderLimits {
    unsigned seconds = 10;                // wall clock, then the child is killed
    uint64_t memory = uint64_t{1} << 30;  // address space beyond what the editor has
    size_t answer = size_t{64} << 20;     // bytes the parent takes from it
};

// Runs `work` in a forked child, which fills `answer` and returns true for a
// clean exit. True when the child's whole answer came; false with `failure`
// naming what went wrong ("SIGFPE", "exit status 1", ...). The child keeps
// no descriptor of the editor's open but `kept` (the same number), when
// given.
bool run_in_reader(const std::function<bool(std::vector<uint8_t>& answer)>& work,
                   const ReaderLimits& limits, std::vector<uint8_t>& answer, std::string& failure,
                   int kept = -1);

}  // namespace pc
