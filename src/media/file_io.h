// Whole writes to a descriptor, for the files this layer writes itself (the
// journal, new containers, a reader's answer). Touches only the descriptor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// Writes all `length` bytes, going on after short writes and EINTR; false
// on an error or when nothing more can be written.
bool write_whole(int fd, const uint8_t* data, size_t length);
inline bool write_whole(int fd, const std::vector<uint8_t>& bytes) {
    return write_whole(fd, bytes.data(), bytes.size());
}

}  // namespace pc
