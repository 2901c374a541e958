// Small screen helpers over screen output and the mouse pointer: cursor
// placement, clears with the pointer hidden, cursor shape. Own no state; they
// change only the ConsoleCursor, the ScreenAttribute and the screen.
#pragma once
#include <cstdint>

// Moves the hardware cursor to the ConsoleCursor.
void sync_hardware_cursor();
// Shows the block cursor or hides the text cursor.
void set_text_cursor_visible(bool visible);
// The screen as the program found it: underline cursor, colour 07h, cleared.
void restore_screen();
// Clears the screen (and sets the border) in the ScreenAttribute with the
// pointer hidden; the ConsoleCursor goes home.
void clear_screen();
// Blanks from the ConsoleCursor to the end of its row (the cursor stays).
void clear_to_end_of_line();
// Steps back one cell and blanks it.
void erase_previous_char();
