#include "platform/host_files.h"

#include <cstring>

#include "pc/cp437.h"
#include "pc/drive.h"
#include "pc/pc.h"

namespace {

constexpr int drive_letters = 16;

}  // namespace

int16_t host_file_name(const char* typed, char* host, uint16_t capacity) {
    uint16_t length = 0;
    for (const char* at = typed; *at != 0; ++at) {
        const uint8_t c = static_cast<uint8_t>(*at);
        if (c < 0x20 || c == 0x7F) return -1;
        char bytes[3];
        const int count = pc::encode_utf8(c < 0x80 ? c : pc::cp437_unicode[c], bytes);
        if (length + count >= capacity) return -1;
        std::memcpy(host + length, bytes, static_cast<size_t>(count));
        length = static_cast<uint16_t>(length + count);
    }
    host[length] = 0;
    return static_cast<int16_t>(length);
}

char drive_of_host_file(dev_t device, ino_t inode) {
    for (int letter = 0; letter < drive_letters; ++letter) {
        const pc::Drive* drive = pc::drive_at(letter);
        if (drive != nullptr && drive->same_file(device, inode))
            return static_cast<char>('A' + letter);
    }
    return 0;
}
