#include "headless_front_end.h"

#include <unistd.h>

#include "pc/pc.h"

namespace bench {

namespace {

constexpr int waited_status = 3;

}  // namespace

void HeadlessFrontEnd::wait_for_input() {
    static const char message[] =
        "morvane-bench: the editor waits for a key (a disc error or a prompt); stopped\n";
    if (::write(STDERR_FILENO, message, sizeof message - 1) < 0) {
        // Nothing more can be said: the status tells it.
    }
    pc::exit_program(waited_status);
}

int HeadlessFrontEnd::run_child(const char* line) {
    return pc::run_shell(line, nullptr);
}

}  // namespace bench
