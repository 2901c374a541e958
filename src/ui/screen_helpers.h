// Small screen helpers over screen output and the mouse pointer: cursor
// placement, clears with the pointer hidden, cursor shape. Own no state; they
// change only the ConsoleCursor, the ScreenAttribute and the screen.
#pragma once
#include <cstdint>

void sync_hardware_cursor();
void set_text_cursor_visible(bool visible);
void restore_screen();
void clear_screen();
void clear_to_end_of_line();
void erase_previous_char();
