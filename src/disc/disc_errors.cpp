#include "disc/disc_errors.h"

#include <cstdio>

#include "disc/sector_access.h"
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

const char* disc_status_name(uint16_t transfer_status) {
    const uint8_t code = static_cast<uint8_t>(transfer_status >> 8);
    for (const StatusName& entry : status_names)
        if (entry.code == code) return entry.name;
    return undefined_status;
}

uint16_t report_disc_error(Transfer transfer) {
    clear_message_rows();
    sound_bell();
    char text[80];
    if (transfer == Transfer::write && write_stopped_by_journal())
        std::snprintf(text, sizeof text, "Journal cannot be written - sector not written");
    else
        std::snprintf(text, sizeof text, "Disc %s error - %s",
                      transfer == Transfer::read ? "read" : "write",
                      disc_status_name(disc.status.last_disc_error));
    const uint16_t key = press_a_key(text, KeyRequest::next_line);
    clear_message_rows();
    return key;
}
