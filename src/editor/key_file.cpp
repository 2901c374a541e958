// The key definition file: "MRV-QX" and 29 KeyCodes, then one for each later
// command, loaded into the KeyTable at start-up. key_file_name holds the name as typed (host file
// names are case-sensitive); messages show it in upper case.
#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/key_input.h"
#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/screen.h"
#include "ui/screen_helpers.h"

namespace {

constexpr size_t magic_length = sizeof key_file_magic - 1;
constexpr size_t name_capacity = sizeof key_file_name;

// Copies `name` into key_file_name; false when it does not fit (the buffer
// then holds a cut prefix that must not be opened).
bool take_name(const char* name) {
    const size_t length = std::strlen(name);
    const size_t kept = length < name_capacity ? length : name_capacity - 1;
    std::memcpy(key_file_name, name, kept);
    key_file_name[kept] = '\0';
    return length < name_capacity;
}

// The default file, whatever the case of its name in the current directory.
std::FILE* open_default_key_file(bool& not_regular) {
    if (std::FILE* file = open_regular_file(default_key_file_name, not_regular)) return file;
    if (not_regular) return nullptr;
    DIR* directory = opendir(".");
    if (directory == nullptr) return nullptr;
    std::FILE* file = nullptr;
    while (dirent* entry = readdir(directory)) {
        if (strcasecmp(entry->d_name, default_key_file_name) != 0) continue;
        file = open_regular_file(entry->d_name, not_regular);
        if (file != nullptr || not_regular) break;
    }
    closedir(directory);
    return file;
}

// The name as typed, else (when that does not exist) with its last path
// component in upper case, as messages show it; key_file_name then holds the
// name that opened.
std::FILE* open_named_key_file(bool& not_regular) {
    if (std::FILE* file = open_regular_file(key_file_name, not_regular)) return file;
    if (not_regular || errno != ENOENT) return nullptr;
    char upper[name_capacity];
    std::memcpy(upper, key_file_name, name_capacity);
    char* slash = std::strrchr(upper, '/');
    for (char* c = slash != nullptr ? slash + 1 : upper; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (std::strcmp(upper, key_file_name) == 0) return nullptr;
    std::FILE* file = open_regular_file(upper, not_regular);
    if (file != nullptr) std::memcpy(key_file_name, upper, name_capacity);
    return file;
}

std::FILE* open_key_file(bool default_name, bool& not_regular) {
    not_regular = false;
    if (default_name) return open_default_key_file(not_regular);
    if (key_file_name[0] == '\0') return nullptr;
    return open_named_key_file(not_regular);
}

// The name as messages show it: in upper case.
const char* shown_name() {
    static char upper[name_capacity];
    size_t i = 0;
    for (; key_file_name[i] != '\0' && i < name_capacity - 1; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(key_file_name[i])));
    upper[i] = '\0';
    return upper;
}

// Asks for another name. Returns 0 for an empty answer; `fits` tells whether
// the typed name fitted the buffer.
size_t ask_new_name(bool& fits) {
    screen_print("\nCannot open %s key definition file.\nType new filename or press RETURN: ",
                 shown_name());
    sync_hardware_cursor();
    const size_t length = read_console_line(key_file_name, name_capacity);
    fits = length < name_capacity;
    if (!fits) key_file_name[name_capacity - 1] = '\0';
    return length;
}

bool has_magic(std::FILE* file) {
    char magic[magic_length];
    return std::fread(magic, 1, magic_length, file) == magic_length &&
           std::memcmp(magic, key_file_magic, magic_length) == 0;
}

// A command the file does not reach (a short file, or one written before
// the command was added) keeps its built-in key.
void read_bindings(std::FILE* file) {
    for (int n = 0; n < command_count; ++n) {
        const int c = std::fgetc(file);
        key_table[n] = c == EOF ? default_key_table[n] : static_cast<uint8_t>(c);
    }
}

}  // namespace

bool has_key_file_magic(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool magic = has_magic(file);
    std::fclose(file);
    return magic;
}

void load_key_file(const char* name) {
    bool default_name = name[0] == '!';
    bool fits = true;
    if (default_name)
        std::strcpy(key_file_name, default_key_file_name);
    else
        fits = take_name(name);
    for (;;) {
        bool not_regular = false;
        std::FILE* file = fits ? open_key_file(default_name, not_regular) : nullptr;
        default_name = false;
        if (not_regular) {
            // A pipe or device could keep the program waiting for ever.
            screen_print("\n%s is not a file (a pipe, device or directory)", shown_name());
            key_file_name[0] = '\0';
            continue;
        }
        if (file == nullptr) {
            if (ask_new_name(fits) == 0) return;
            continue;
        }
        if (!has_magic(file)) {
            screen_print("\n%s is not a valid key definition file", shown_name());
            std::fclose(file);
            key_file_name[0] = '\0';
            continue;
        }
        read_bindings(file);
        std::fclose(file);
        return;
    }
}
