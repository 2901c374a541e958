// The three help pages (commands with the keys bound to them now, and the
// disc statistics), and the names of KeyCodes. Reads the KeyTable and
// DiscState; changes neither, and never touches the disc.
#pragma once
#include <cstddef>
#include <cstdint>

// One text per EditorCommand, in KeyTable order.
extern const char* const help_texts[30];

// Shows page 1 and moves between the pages until the user leaves; the last
// page stays on the screen for the caller to clear.
void show_help();
// Writes the name of a KeyCode at the ConsoleCursor ([Esc], [Ctrl-A], >, ...).
void key_name(uint16_t key_code);
// The part of key_name for KeyCodes of 80h and above.
void extended_key_name(uint16_t key_code);
// The same name as text (for tools that show bindings without a screen).
constexpr size_t key_name_capacity = 24;
void key_name_text(uint16_t key_code, char* text, size_t size);
