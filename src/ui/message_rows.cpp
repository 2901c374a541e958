/*
 * Blanks the two text rows and shows messages that wait for a key.
 */
#include "ui/message_rows.h"

#include "platform/screen.h"
#include "ui/key_wait.h"
#include "ui/screen_helpers.h"

void clear_message_rows() {
    set_console_row_column(message_row, 0);
    clear_to_end_of_line();
    set_console_row_column(prompt_row, 0);
    clear_to_end_of_line();
}

uint16_t press_a_key(const char* text, KeyRequest request) {
    // The text goes through %s, so a percent sign in it prints as it is.
    screen_print("%s%s%s", text, request == KeyRequest::same_line ? " - " : "\n", key_request);
    return wait_for_key(Clicks::as_return_or_escape);
}
