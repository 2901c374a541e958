#include "disc/disc_errors.h"

#include "app/disc_state.h"
#include "editor/key_input.h"
#include "editor/screen_helpers.h"
#include "pc/write_journal.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {

struct StatusName {
    uint8_t code;
    const char* name;
};

// Codes 03h, 06h, 08h and BBh are listed as undefined on purpose.
constexpr StatusName status_names[] = {
    {0x00, "No error"},
    {0x01, "Invalid request"},
    {0x02, "Address mark not found"},
    {0x03, "Undefined error"},
    {0x04, "Sector not found"},
    {0x05, "Reset failed"},
    {0x06, "Undefined error"},
    {0x07, "Drive parameter activity failed"},
    {0x08, "Undefined error"},
    {0x09, "DMA overrun"},
    {0x0A, "Bad sector flag detected"},
    {0x10, "Data read ECC error"},
    {0x11, "Corrected data read ECC error"},
    {0x20, "Controller failure"},
    {0x40, "Seek error"},
    {0x80, "Disc timed-out"},
    {0xAA, "Drive not ready"},
    {0xBB, "Undefined error"},
    {0xCC, "Write fault on drive"},
    {0xE0, "Status error"},
};

constexpr const char* undefined_status = "Undefined error";

constexpr uint16_t prompt_row_position = 0x0116;   // row 21, column 0
constexpr uint16_t message_row_position = 0x0117;  // row 22, column 0

void clear_message_rows() {
    set_console_cursor(message_row_position);
    clear_to_end_of_line();
    set_console_cursor(prompt_row_position);
    clear_to_end_of_line();
}

}  // namespace

const char* disc_status_name(uint16_t transfer_status) {
    const uint8_t code = static_cast<uint8_t>(transfer_status >> 8);
    for (const StatusName& entry : status_names)
        if (entry.code == code) return entry.name;
    return undefined_status;
}

uint16_t report_disc_error(int kind) {
    clear_message_rows();
    sound_bell();
    if (kind == 1 && pc::write_stopped_by_journal())
        screen_print("Journal cannot be written - sector not written\n%s", "please press a key");
    else
        screen_print("Disc %s error - %s\n%s", kind == 0 ? "read" : "write",
                     disc_status_name(disc.last_disc_error), "please press a key");
    const uint16_t key = wait_for_key(1);
    clear_message_rows();
    return key;
}
