// Small screen helpers over screen output and the mouse pointer: cursor
// placement, clears with the pointer hidden, cursor shape. Own no state; they
// change only the ConsoleCursor, the ScreenAttribute and the screen.
#pragma once
#include <cstdint>

// The hardware cursor to the ConsoleCursor; the block cursor shown or hidden;
// the screen as the program found it (underline cursor, colour 07h, clear);
// clears of the screen (ConsoleCursor home) and of the rest of the row; one
// cell back, blanked.
void sync_hardware_cursor();
void set_text_cursor_visible(bool visible);
void restore_screen();
void clear_screen();
void clear_to_end_of_line();
void erase_previous_char();
