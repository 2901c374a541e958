// Names of KeyCodes as the help pages, the format dialog and the key tool
// show them ([Esc], [Ctrl-A], >, ...). Owns nothing; writes only at the
// ConsoleCursor or into the text it is given.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the name of a KeyCode at the ConsoleCursor.
void key_name(uint16_t key_code);
// The same name as text (for tools that show bindings without a screen).
// Room for the longest name.
constexpr size_t key_name_capacity = 24;
// The name as text, cut to size.
void key_name_text(uint16_t key_code, char* text, size_t size);
