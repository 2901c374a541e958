#include "state/editor_commands.h"

#include <cstring>

uint8_t key_table[command_count];
char key_file_name[82];

void reset_key_table() {
    std::memcpy(key_table, default_key_table.data(), sizeof key_table);
}

namespace {
// The built-in bindings hold from program load on.
const bool key_table_loaded = (reset_key_table(), true);
}  // namespace
