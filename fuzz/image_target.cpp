// Fuzz target: a disc image of up to 1 MB in drive A. Recognition with the
// whole directory collection, the status line at every sector the image
// holds (and at the edges of the geometry), path look-ups by the names the
// collection found and by a few awkward paths, and a second collection pass.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "disc_exercise.h"
#include "fuzz_run.h"
#include "pc/pc.h"

namespace {

constexpr size_t largest_image = 1 << 20;
// Disc error reports wait for a key: answer that many of them.
constexpr int spare_returns = 64;
constexpr uint32_t draw_everything = 0x10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > largest_image) return 0;
    static fuzz::HeadlessFrontEnd front_end;
    fuzz::start_run(front_end);
    front_end.set_keys(nullptr, 0, spare_returns);
    pc::map_drive(0, std::make_unique<fuzz::ByteDrive>(data, size));
    fuzz::run_program_code([size] { fuzz::exercise_disc(size, draw_everything); });
    fuzz::end_run();
    return 0;
}
