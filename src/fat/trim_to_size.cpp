/*
 * Remembers the size and name of one file, builds the texts that show them and, on request, cuts
 * an output stream to that size or to a typed one. forget_file_size empties this shared state,
 * learn_file_size fills it from the owner of a cluster, and the texts and offer_cut read it, doing
 * nothing while no size is known. offer_cut first gets a usable size or a refusal from the
 * question loop, and only then touches the output.
 */
#include "fat/trim_to_size.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fat/chain_proposal.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/exfat_directory.h"
#include "fat/fat_table.h"
#include "fat/long_names.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint16_t question_row = 21;

struct KnownSize {
    bool known = false;
    uint32_t bytes = 0;
    uint64_t data_length = 0;  // exFAT: the data length, when the valid length cut is less
    char owner[25] = {};  // "STORY.TXT", "?TORY.TXT", or the long name cut to fit
};

KnownSize known;
char size_text[80];

// Decimal digits only, at most 4294967295; false for anything else.
bool parse_size(const char* text, uint32_t& size) {
    // Without this, empty text would pass through the loop and count as size 0.
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow: it is at most 4294967295
        // before a digit and 42949672959 after it.
        if (value > UINT32_MAX) return false;
    }
    size = static_cast<uint32_t>(value);
    return true;
}

void clear_question_rows() {
    for (uint16_t row = question_row; row <= question_row + 1; ++row) {
        set_console_row_column(row, 0);
        clear_to_end_of_line();
    }
}

// A line on row 22 until a key; then rows 21 and 22 are blank again.
void tell(const char* text) {
    set_console_row_column(question_row + 1, 0);
    press_a_key(text, KeyRequest::same_line);
    clear_question_rows();
}

bool confirmed(uint32_t size) {
    set_console_row_column(question_row, 0);
    clear_to_end_of_line();
    screen_print("Press Y to cut the file to %lu bytes: ", static_cast<unsigned long>(size));
    const uint16_t key = wait_for_answer();
    clear_question_rows();
    return key == 'Y';
}

// 1 a size to cut to (confirmed), 0 no cut. Asks again after a bad answer.
int16_t ask_size(uint32_t length, uint32_t& size) {
    char question[100];
    std::snprintf(question, sizeof question, "Cut the file to %lu bytes (%s)? Y, N or a size: ",
                  static_cast<unsigned long>(known.bytes), known.owner);
    for (;;) {
        if (prompt_line(question, NumberHint::none) == 0) return 0;
        // Clearing this bit folds a lower case letter to upper case: 'y' (0x79) becomes 'Y'
        // (0x59). The tests below also want the answer to be one character long.
        const char answer = static_cast<char>(input_line[0] & 0xDF);
        if (input_line[1] == '\0' && answer == 'N') return 0;
        const bool take_known = input_line[1] == '\0' && answer == 'Y';
        if (take_known) size = known.bytes;
        if (!take_known && !parse_size(input_line, size)) {
            tell("Not a size in bytes");
        } else if (size >= length) {
            // An equal size is refused as well, since it would cut nothing, and a larger one would
            // make ftruncate lengthen the file. This holds for Y too, when the output is still no
            // longer than the known size.
            tell("The file is not longer than that");
        } else {
            // Y accepts the size shown in the question, so only a typed size is confirmed.
            // Declining that ends the whole question with 0 and does not ask again.
            return take_known || confirmed(size) ? 1 : 0;
        }
    }
}

}  // namespace

void forget_file_size() {
    known = KnownSize{};
}

void learn_file_size(uint32_t cluster) {
    // Each early return leaves a size learnt before as it was.
    if (!is_data_cluster(cluster) || is_directory_cluster(cluster)) return;
    const FileRecord* owner = cluster_owner(cluster);
    ChainProposal proposal;
    // Past its first cluster a deleted file is known by the proposal followed.
    if (owner == nullptr) owner = followed_deleted_file(cluster, proposal);
    if (owner == nullptr) return;
    known.known = true;
    known.bytes = owner->size;
    known.data_length = 0;
    // An exFAT file's bytes past its valid data length were never written:
    // the cut keeps only those before it.
    if (disc.fat.kind == VolumeKind::exfat) {
        const uint64_t valid = exfat_valid_length(*owner);
        // The size is kept in 32 bits, so a longer valid length is held at 4294967295.
        known.bytes = static_cast<uint32_t>(std::min<uint64_t>(valid, UINT32_MAX));
        // Stays 0 when both lengths agree, which makes file_size_text show one number; 6000 valid
        // of 8192 shows both.
        if (valid < exfat_data_length(*owner)) known.data_length = exfat_data_length(*owner);
    }
    file_display_name(*owner, known.owner, sizeof known.owner);
}

bool file_size_known() {
    return known.known;
}

uint32_t known_file_size() {
    return known.known ? known.bytes : 0;
}

const char* cut_choice_text() {
    return known.known ? ", T to cut to size and close" : "";
}

// A known size is written into one shared buffer, so the text holds only until the next call.
const char* file_size_text() {
    if (!known.known) return "";
    if (known.data_length != 0) {
        std::snprintf(size_text, sizeof size_text, "  (%s: %lu bytes valid of %llu)", known.owner,
                      static_cast<unsigned long>(known.bytes),
                      static_cast<unsigned long long>(known.data_length));
        return size_text;
    }
    std::snprintf(size_text, sizeof size_text, "  (%s: %lu bytes)", known.owner,
                  static_cast<unsigned long>(known.bytes));
    return size_text;
}

int16_t offer_cut(std::FILE* output, uint32_t length) {
    if (!known.known) return 0;
    uint32_t size = 0;
    if (ask_size(length, size) == 0) return 0;
    // Cleared so that the message cannot report an error left by an earlier call; if the failing
    // call sets none, EIO stands in.
    errno = 0;
    // The flush comes first because bytes still buffered would otherwise be written after the cut
    // and could lengthen the file again. If it fails, the cut is not tried. The stream stays open
    // either way.
    if (std::fflush(output) == 0 && ftruncate(fileno(output), static_cast<off_t>(size)) == 0)
        return 1;
    const int error_number = errno != 0 ? errno : EIO;
    char text[100];
    std::snprintf(text, sizeof text, "Cannot cut the file: %s", std::strerror(error_number));
    tell(text);
    return -1;
}
