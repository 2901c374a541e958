#include "fat/build_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/disc_state.h"
#include "app/position_steps.h"
#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "editor/key_input.h"
#include "editor/screen_helpers.h"
#include "fat/fat_table.h"
#include "navigate/position_commands.h"
#include "navigate/prompt.h"
#include "pc/cp437.h"
#include "pc/drive.h"
#include "pc/pc.h"
#include "platform/host_files.h"
#include "platform/screen.h"

namespace {

constexpr uint16_t dialog_row = 20;
constexpr uint16_t message_row = 22;
constexpr int drive_letters = 16;

const uint8_t zero_sector[sector_buffer_size] = {};

std::FILE* output_file = nullptr;
char output_file_name[80];   // as shown: letters in upper case
char typed_file_name[80];    // as typed, for messages
char host_output_name[240];  // as opened: UTF-8

// Up to three UTF-8 bytes of a code point below 10000h; returns the count.
int encode_utf8(uint16_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

// A failure on the message row, then a key; the rows are cleared after it
// (a long name may wrap onto row 23).
void tell_failure(const char* what, const char* reason) {
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    set_console_row_column(message_row, 0);
    screen_print("%s%s - please press a key", what, reason);
    wait_for_key(1);
    for (uint16_t row = message_row; row <= message_row + 1; ++row) {
        set_console_row_column(row, 0);
        clear_to_end_of_line();
    }
}

void tell_system_failure(const char* action, int error_number) {
    char what[120];
    std::snprintf(what, sizeof what, "%s %s: ", action, typed_file_name);
    tell_failure(what, std::strerror(error_number));
}

// The drive letter whose image is this file, or 0.
char drive_of_file(const struct stat& file) {
    for (int letter = 0; letter < drive_letters; ++letter) {
        const pc::Drive* drive = pc::drive_at(letter);
        if (drive != nullptr && drive->same_file(file.st_dev, file.st_ino))
            return static_cast<char>('A' + letter);
    }
    return 0;
}

bool is_key_file(const struct stat& file) {
    struct stat keys;
    if (key_file_name[0] == 0 || stat(key_file_name, &keys) != 0) return false;
    return keys.st_dev == file.st_dev && keys.st_ino == file.st_ino;
}

// Opening with "wb" cuts the file to nothing, so an existing file that holds
// a mapped disc or the key definitions is refused. 1 when the name may be used.
int16_t output_name_allowed() {
    struct stat file;
    if (stat(host_output_name, &file) != 0) return 1;
    char reason[80];
    if (const char letter = drive_of_file(file)) {
        std::snprintf(reason, sizeof reason, "it holds the disc of drive %c", letter);
        tell_failure("Not opened - ", reason);
        return 0;
    }
    if (is_key_file(file)) {
        tell_failure("Not opened - ", "it is the key definition file");
        return 0;
    }
    if (!S_ISREG(file.st_mode)) {
        tell_failure("Not opened - ", "it is not a file (a pipe, device or directory)");
        return 0;
    }
    return 1;
}

void keep_names(const char* typed) {
    std::snprintf(typed_file_name, sizeof typed_file_name, "%s", typed);
    for (size_t i = 0; i < sizeof output_file_name; ++i) {
        const char c = typed_file_name[i];
        output_file_name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c & 0xDF) : c;
        if (c == 0) break;
    }
}

// 1 opened, 0 empty answer, -1 refused or failed (the user was told).
int16_t open_output_file() {
    if (prompt_line("Output file: ", 0) == 0) return 0;
    keep_names(input_line);
    if (host_file_name(input_line, host_output_name, sizeof host_output_name) < 0) {
        tell_failure("Not opened - ", "a file name cannot hold control characters");
        return -1;
    }
    if (!output_name_allowed()) return -1;
    bool not_regular = false;
    output_file = create_regular_file(host_output_name, not_regular);
    if (not_regular) {
        tell_failure("Not opened - ", "it is not a file (a pipe, device or directory)");
        return -1;
    }
    if (output_file == nullptr) {
        tell_system_failure("Cannot open", errno);
        return -1;
    }
    return 1;
}

bool cluster_offered() {
    return disc.dos_format == 1 && is_data_cluster(disc.cluster);
}

void show_dialog() {
    set_console_row_column(dialog_row, 0);
    // The name is cut to the row so that the dialog keeps its three rows.
    screen_print("%s%.67s\nPress\tS to write this sector, %s\tX to close the file or Q to quit",
                 "Output file: ", output_file_name,
                 cluster_offered() ? "C to write this cluster,\n" : "\n");
}

// Appends one sector's bytes and pushes them to the host, so that a short
// write shows at once and nothing waits in a buffer. 0 or -1 (told).
int16_t append_sector(const uint8_t* bytes) {
    const size_t size = disc.bytes_per_sector;
    errno = 0;
    if (std::fwrite(bytes, 1, size, output_file) == size && std::fflush(output_file) == 0) return 0;
    const int error_number = errno != 0 ? errno : EIO;
    std::clearerr(output_file);
    tell_system_failure("Cannot write", error_number);
    return -1;
}

// Every sector of the current cluster from its first one; a sector that
// cannot be read is reported and appended as zeros, so the file's offsets
// stay right and no other sector's bytes pass for it.
int16_t append_cluster() {
    int16_t result = 0;
    save_position();
    go_to_cluster(disc.cluster);
    for (uint16_t n = 0; n < disc.sectors_per_cluster; ++n) {
        if (n > 0) step_to_next_sector();
        const uint8_t* bytes = sector_buffer;
        if (read_current_sector() == -1) {
            report_disc_error(0);
            bytes = zero_sector;
            result = -1;
        }
        if (append_sector(bytes) != 0) {
            result = -1;
            break;
        }
    }
    restore_position();
    read_current_sector();
    return result;
}

int16_t close_by_request() {
    clear_dialog_lines();
    errno = 0;
    const int closed = std::fclose(output_file);
    const int error_number = errno;
    output_file = nullptr;
    if (closed == 0) return 0;
    tell_system_failure("Cannot close", error_number);
    return -1;
}

}  // namespace

int16_t host_file_name(const char* typed, char* host, uint16_t capacity) {
    uint16_t length = 0;
    for (const char* at = typed; *at != 0; ++at) {
        const uint8_t c = static_cast<uint8_t>(*at);
        if (c < 0x20 || c == 0x7F) return -1;
        char bytes[3];
        const int count =
            encode_utf8(c < 0x80 ? c : static_cast<uint16_t>(pc::cp437_unicode[c]), bytes);
        if (length + count >= capacity) return -1;
        std::memcpy(host + length, bytes, static_cast<size_t>(count));
        length = static_cast<uint16_t>(length + count);
    }
    host[length] = 0;
    return static_cast<int16_t>(length);
}

int16_t build_file() {
    if (output_file == nullptr) {
        const int16_t opened = open_output_file();
        if (opened <= 0) {
            clear_dialog_lines();
            return opened;
        }
    }
    show_dialog();
    for (;;) {
        const uint16_t key = wait_for_key(0) & 0xDF;
        if (key == 'Q') {
            clear_dialog_lines();
            return 0;
        }
        if (key == 'X') return close_by_request();
        if (key == 'S' || (key == 'C' && cluster_offered())) return write_to_output_file(key);
    }
}

int16_t write_to_output_file(uint16_t key) {
    clear_dialog_lines();
    if (output_file == nullptr) return -1;
    return key == 'C' ? append_cluster() : append_sector(sector_buffer);
}

void clear_dialog_lines() {
    for (uint16_t row = dialog_row; row <= message_row; ++row) {
        set_console_row_column(row, 0);
        clear_to_end_of_line();
    }
}

void close_output_file() {
    if (output_file == nullptr) return;
    std::fclose(output_file);
    output_file = nullptr;
}
