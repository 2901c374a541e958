// The work the image targets do on the disc in drive A (see the .cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Runs on the disc mapped as drive A of `image_size` bytes; draws the status
// line at most at `draw_limit` sectors from the start (and at the last ones).
void exercise_disc(size_t image_size, uint32_t draw_limit);

}  // namespace fuzz
