#include "editor/dos_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/key_input.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/key_wait.h"
#include "ui/prompt.h"
#include "ui/screen_helpers.h"

namespace {

constexpr uint8_t plain_attribute = 0x07;

// The interpreter could not be started: the line goes below whatever was
// printed, through standard output.
void tell_dos_error(int error_number) {
    char line[128];
    std::snprintf(line, sizeof line, "%s: %s\n", "DOS error", std::strerror(error_number));
    write_standard_output(line);
}

}  // namespace

void run_dos_command() {
    if (input_line[0] == 0) return;
    sync_hardware_cursor();
    set_text_cursor_visible(true);
    screen_attribute = plain_attribute;
    clear_screen();
    mouse_hide();
    errno = 0;
    if (run_command_line(input_line) == -1) tell_dos_error(errno != 0 ? errno : ENOEXEC);
    write_standard_output("\nplease press a key");
    // The wait for a key puts the hardware cursor at the ConsoleCursor: keep
    // it where the DOS console left it, after the request for a key.
    follow_console_cursor();
    wait_for_key(Clicks::as_return_or_escape);
    screen_attribute = working_attribute;
    clear_screen();
    mouse_show();
}
