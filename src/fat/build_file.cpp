#include "fat/build_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disc/disc_errors.h"
#include "disc/sector_access.h"
#include "fat/append_rest.h"
#include "fat/fat_table.h"
#include "fat/trim_to_size.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"
#include "platform/message_format.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "state/editor_commands.h"
#include "state/position_steps.h"
#include "state/saved_position.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

// Appends the current sector (S) or the whole current cluster (C).
static int16_t write_to_output_file(uint16_t key);
// Blanks the dialog rows 20 to 22.
static void clear_dialog_lines();

namespace {

constexpr uint16_t dialog_row = 20;

const uint8_t zero_sector[sector_buffer_size] = {};

std::FILE* output_file = nullptr;
uint32_t output_length = 0;     // bytes the file holds
bool first_write_done = false;  // since the file was opened
char output_file_name[80];      // as shown: letters in upper case
char typed_file_name[80];       // as typed, for messages
char host_output_name[240];     // as opened: UTF-8

// The text that follows a failure on the message row.
constexpr size_t message_width = 79;  // the cursor stays on the message row

// A failure on the message row, then a key; the row is cleared after it.
void tell_failure(const char* what, const char* reason) {
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    set_console_row_column(message_row, 0);
    char text[240];
    std::snprintf(text, sizeof text, "%s%s", what, reason);
    press_a_key(text, KeyRequest::same_line);
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
}

// The typed name in at most `room` characters: a longer one keeps its end
// (where the file's own name is) after "...".
void fit_typed_name(size_t room, char* text, size_t size) {
    const size_t length = std::strlen(typed_file_name);
    if (length <= room) {
        std::snprintf(text, size, "%s", typed_file_name);
    } else {
        const size_t kept = room > 3 ? room - 3 : 0;
        std::snprintf(text, size, "...%s", typed_file_name + length - kept);
    }
}

// "ACTION NAME: REASON", the name fitted to the row.
void tell_system_failure(const char* action, int error_number) {
    const char* reason = std::strerror(error_number);
    const size_t fixed = std::strlen(action) + std::strlen(" : ") + std::strlen(reason) +
                         std::strlen(" - ") + std::strlen(key_request);
    char name[80];
    fit_typed_name(fixed < message_width ? message_width - fixed : 0, name, sizeof name);
    char what[120];
    std::snprintf(what, sizeof what, "%s %s: ", action, name);
    tell_failure(what, reason);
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
    if (const char letter = drive_of_host_file(file.st_dev, file.st_ino)) {
        std::snprintf(reason, sizeof reason, "it holds the disc of drive %c", letter);
        tell_failure("Not opened - ", reason);
        return 0;
    }
    if (is_key_file(file)) {
        tell_failure("Not opened - ", "it is the key definition file");
        return 0;
    }
    if (is_undo_journal(host_output_name)) {
        tell_failure("Not opened - ", "it is an undo journal");
        return 0;
    }
    if (!S_ISREG(file.st_mode)) {
        tell_failure("Not opened - ", "it is not a file (a pipe, device or directory)");
        return 0;
    }
    return 1;
}

void keep_names(const char* typed) {
    constexpr int kept = sizeof typed_file_name - 1;
    std::snprintf(typed_file_name, sizeof typed_file_name, "%.*s", kept, typed);
    for (size_t i = 0; i < sizeof output_file_name; ++i) {
        const char c = typed_file_name[i];
        output_file_name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c & 0xDF) : c;
        if (c == 0) break;
    }
}

enum class OutputMode { overwrite, append, another_name };

// The bytes an existing regular file holds (0 when there is none).
uint64_t existing_length() {
    struct stat file;
    if (stat(host_output_name, &file) != 0 || !S_ISREG(file.st_mode)) return 0;
    return static_cast<uint64_t>(file.st_size);
}

// A file with content is never cut unasked: Y overwrites it, A appends to
// it, anything else asks for the name again. Keys typed before the question
// and pasted ones are no answer.
OutputMode ask_about_existing(uint64_t length) {
    char bytes[32];
    format_thousands(bytes, sizeof bytes, length);
    char question[100];
    std::snprintf(question, sizeof question,
                  " exists (%s bytes) - press Y to overwrite it, A to append to it, or N:", bytes);
    // The question runs on from the prompt row onto the message row.
    const size_t room = 80 + message_width;
    const size_t fixed = std::strlen(question);
    char name[80];
    fit_typed_name(std::min<size_t>(room - fixed, sizeof name - 1), name, sizeof name);
    clear_dialog_lines();
    set_console_row_column(prompt_row, 0);
    screen_print("%s%s", name, question);
    drop_pending_keys();
    const uint16_t key = wait_for_key(Clicks::ignored) & 0xDF;
    clear_dialog_lines();
    if (key == 'Y') return OutputMode::overwrite;
    return key == 'A' ? OutputMode::append : OutputMode::another_name;
}

// 1 the name may be opened (with `mode`), 0 ask again, -1 refused (told).
int16_t check_output_name(OutputMode& mode) {
    keep_names(input_line);
    if (host_file_name(input_line, host_output_name, sizeof host_output_name) < 0) {
        tell_failure("Not opened - ", "a file name cannot hold control characters");
        return -1;
    }
    if (!output_name_allowed()) return -1;
    const uint64_t length = existing_length();
    mode = length == 0 ? OutputMode::overwrite : ask_about_existing(length);
    return mode == OutputMode::another_name ? 0 : 1;
}

// The file's length as the dialog counts it (an appended file starts with
// what it held).
uint32_t opened_length(std::FILE* file) {
    struct stat opened;
    if (fstat(fileno(file), &opened) != 0 || opened.st_size <= 0) return 0;
    return static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(opened.st_size), UINT32_MAX));
}

// 1 opened, 0 empty answer, -1 refused or failed (the user was told).
int16_t open_output_file() {
    OutputMode mode = OutputMode::overwrite;
    for (;;) {
        if (prompt_line("Output file: ", NumberHint::none) == 0) return 0;
        const int16_t checked = check_output_name(mode);
        if (checked == -1) return -1;
        if (checked == 1) break;
    }
    bool not_regular = false;
    output_file = mode == OutputMode::append ? append_regular_file(host_output_name, not_regular)
                                             : create_regular_file(host_output_name, not_regular);
    if (not_regular) {
        tell_failure("Not opened - ", "it is not a file (a pipe, device or directory)");
        return -1;
    }
    if (output_file == nullptr) {
        tell_system_failure("Cannot open", errno);
        return -1;
    }
    output_length = opened_length(output_file);
    first_write_done = false;
    forget_file_size();
    return 1;
}

bool cluster_offered() {
    return disc.status.dos_format == 1 && is_data_cluster(disc.position.cluster);
}

// The cluster choices that end the dialog's second row.
const char* cluster_choices() {
    if (!cluster_offered()) return "\n";
    return rest_offered(disc.position.cluster) ? "C to write this cluster, R to write the rest,\n"
                                               : "C to write this cluster,\n";
}

void show_dialog() {
    // The row may hold the editor's decoding of a byte, longer than the header.
    set_console_row_column(dialog_row, 0);
    clear_to_end_of_line();
    // The name is cut so that the row holds at most 79 characters: a full
    // row would move the cursor on and the dialog would take four rows.
    const char* size = file_size_text();
    const int name_room = 66 - static_cast<int>(std::strlen(size));
    screen_print("%s%.*s%s\nPress\tS to write this sector, %s\tX to close the file or Q to quit%s",
                 "Output file: ", name_room, output_file_name, size, cluster_choices(),
                 cut_choice_text());
}

// Appends one sector's bytes and pushes them to the host, so that a short
// write shows at once and nothing waits in a buffer. 0 or -1 (told).
int16_t append_sector(const uint8_t* bytes) {
    const size_t size = disc.geometry.bytes_per_sector;
    errno = 0;
    if (std::fwrite(bytes, 1, size, output_file) == size && std::fflush(output_file) == 0) {
        output_length += size;
        return 0;
    }
    const int error_number = errno != 0 ? errno : EIO;
    std::clearerr(output_file);
    tell_system_failure("Cannot write", error_number);
    return -1;
}

// Every sector of `cluster` from its first one; a sector that cannot be
// read is appended as zeros, so the file's offsets stay right and no other
// sector's bytes pass for it. `report` tells each such sector at once;
// `unreadable` counts them. 0, or -1 when a write failed (told).
int16_t append_cluster_sectors(uint32_t cluster, bool report, uint16_t& unreadable) {
    int16_t result = 0;
    save_position();
    go_to_cluster(cluster);
    for (uint16_t n = 0; n < disc.fat.sectors_per_cluster; ++n) {
        if (n > 0) step_to_next_sector();
        const uint8_t* bytes = sector_buffer;
        if (read_current_sector() == -1) {
            if (report) report_disc_error(Transfer::read);
            bytes = zero_sector;
            ++unreadable;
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

// C: the current cluster, each unreadable sector reported.
int16_t append_cluster() {
    uint16_t unreadable = 0;
    const int16_t result = append_cluster_sectors(disc.position.cluster, true, unreadable);
    return result == 0 && unreadable == 0 ? 0 : -1;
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

// T: the cut to size, then the close, told on the message row with the
// file's length; a file left uncut stays open.
int16_t cut_and_close() {
    clear_dialog_lines();
    const int16_t cut = offer_cut(output_file, output_length);
    if (cut != 1) return cut;
    struct stat st {};
    const bool measured = ::fstat(fileno(output_file), &st) == 0;
    if (close_by_request() != 0) return -1;
    char text[120];
    std::snprintf(text, sizeof text, "%.60s closed: %lu bytes", output_file_name,
                  measured ? static_cast<unsigned long>(st.st_size) : 0ul);
    set_console_row_column(message_row, 0);
    press_a_key(text, KeyRequest::same_line);
    clear_dialog_lines();
    return 0;
}

bool rest_choice_offered() {
    return cluster_offered() && rest_offered(disc.position.cluster);
}

// R: the rest of the file through the output file.
int16_t append_rest_of_file() {
    const RestSink sink{
        [](uint32_t cluster, uint16_t& unreadable) {
            return append_cluster_sectors(cluster, false, unreadable);
        },
        [] { return output_length; },
        cut_and_close,
    };
    return append_rest(disc.position.cluster, sink);
}

}  // namespace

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
        const uint16_t key = wait_for_key(Clicks::ignored) & 0xDF;
        if (key == 'Q') {
            clear_dialog_lines();
            return 0;
        }
        if (key == 'X') return close_by_request();
        if (key == 'T' && file_size_known()) return cut_and_close();
        if (key == 'S' || (key == 'C' && cluster_offered()) ||
            (key == 'R' && rest_choice_offered()))
            return write_to_output_file(key);
    }
}

int16_t write_to_output_file(uint16_t key) {
    clear_dialog_lines();
    if (output_file == nullptr) return -1;
    // The first sector or cluster tells whose file is being rebuilt.
    if (!first_write_done) learn_file_size(disc.position.cluster);
    first_write_done = true;
    if (key == 'R') return append_rest_of_file();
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

void reset_build_file() {
    close_output_file();
    output_length = 0;
    first_write_done = false;
    output_file_name[0] = typed_file_name[0] = host_output_name[0] = '\0';
}
