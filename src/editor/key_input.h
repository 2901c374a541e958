// Keys and clicks to CommandCodes through the KeyTable, and the key
// definition file. Writes the KeyTable and the key file name (state/); reads
// DiscState for the click map. Never moves on the disc.
#pragma once
#include <cstdint>

#include "state/editor_commands.h"

// The first bytes of a key definition file; the 29 KeyCodes follow.
constexpr char key_file_magic[] = "MRV-QX";

// The text cursor while read_command waits.
enum class CursorShape { hidden, block };

// What read_command returns when the idle work of the wait ended before a
// key or click came (a notice may have fallen due); above every command code.
constexpr uint16_t idle_work_done = 0xFF42;

// Waits for a key or click and returns its CommandCode (command_base + the
// EditorCommand, command_help), the KeyCode itself, or idle_work_done.
uint16_t read_command(CursorShape cursor);
// The KeyCode or pane code for the last press of `button` (mouse_regs holds
// its position), or 0 with a bell for a click on nothing.
uint16_t map_pointer_click(uint16_t button);
// Loads the KeyTable from the key definition file `name`.
void load_key_file(const char* name);
// True when the file at `path` opens with the key definition file's magic.
bool has_key_file_magic(const char* path);

// The default KeyTable and key file name (start-up and tests).
void reset_key_input_state();
