/*
 * Turns the status left by a failed transfer into one line of text, shows it and waits for a key.
 * The line is chosen in order: a journal failure, then the reason given by the drive, then the
 * plain status name. A refusal text from sector_access, when there is one, takes a second line.
 */
#include "disc/disc_errors.h"

#include <cstdio>
#include <string>

#include "disc/sector_access.h"
#include "media/drive.h"
#include "pc/pc.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"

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
    {0x0E, "Deleted data mark"},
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

}  // namespace

// Only the high byte counts: 0x0400 gives code 04h, "Sector not found", while 0x0B00 matches no
// row and falls through to the undefined name.
const char* disc_status_name(uint16_t transfer_status) {
    const uint8_t code = static_cast<uint8_t>(transfer_status >> 8);
    for (const StatusName& entry : status_names)
        if (entry.code == code) return entry.name;
    return undefined_status;
}

namespace {

// What the program serving the current drive said about its failed write
// (an emulator disc's qemu-nbd), on one row with the rest of the message.
std::string write_failure_reason() {
    // A drive number without a drive yields an empty reason, which the report treats as none
    // given.
    const pc::Drive* drive = pc::drive_at(disc.position.drive);
    return drive != nullptr ? drive->write_failure_reason() : "";
}

}  // namespace

uint16_t report_disc_error(Transfer transfer) {
    clear_message_rows();
    sound_bell();
    char text[80];
    // On a read this stays false and server_reason empty, so reasons that belong to writes play no
    // part in its message.
    const bool journal = transfer == Transfer::write && write_stopped_by_journal();
    const std::string server_reason = transfer == Transfer::write ? write_failure_reason() : "";
    if (journal)
        std::snprintf(text, sizeof text, "Journal cannot be written - sector not written");
    else if (!server_reason.empty())
        std::snprintf(text, sizeof text, "Disc write error - %s: %s",
                      disc_status_name(disc.status.last_disc_error), server_reason.c_str());
    else
        std::snprintf(text, sizeof text, "Disc %s error - %s",
                      transfer == Transfer::read ? "read" : "write",
                      disc_status_name(disc.status.last_disc_error));
    // Read after the text is built, because a refusal does not replace that text but follows it.
    const char* reason = transfer == Transfer::write ? write_refusal() : "";
    uint16_t key;
    // Without a refusal the error text itself is handed to press_a_key; otherwise it is printed
    // first and the refusal goes with the key request.
    if (reason[0] == '\0') {
        key = press_a_key(text, KeyRequest::next_line);
    } else {
        // The host's reason goes on the message row, before the request for a key.
        char reason_text[sizeof text - sizeof key_request - 3];
        // The buffer is smaller than text by key_request and 3 more bytes, so a long reason is cut
        // to leave room for the request.
        std::snprintf(reason_text, sizeof reason_text, "%s", reason);
        screen_print("%s\n", text);
        key = press_a_key(reason_text, KeyRequest::same_line);
    }
    clear_message_rows();
    return key;
}
