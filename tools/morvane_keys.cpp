// morvane-keys: writes a key definition file from a readable list of
// bindings, and prints a file's bindings back as such a list.
//
//   morvane-keys write KEYFILE [LIST]   the list from LIST or standard input
//   morvane-keys print KEYFILE
//   morvane-keys commands               every command name and its built-in key
//   morvane-keys -h | --help | --version
//
// A list has one binding a line, `command-name=KeyName`, with the command
// named by its help text in lower case with hyphens (finish-edit,
// go-to-next-sector) and the key by the name the help pages show (F10, PgDn,
// Alt-W, Ctrl-F, >, with or without brackets), or as a KeyCode in hex (0x91).
// Blank lines and lines starting with '#' are skipped. Commands the list does
// not name keep their built-in keys; a later command (after the first 29) is
// written to the file only when the list names it, so that files stay as
// older editors read them.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "editor/key_input.h"
#include "help/help.h"
#include "ui/key_names.h"

namespace {

constexpr size_t magic_length = sizeof key_file_magic - 1;
constexpr size_t file_length = magic_length + command_count;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// "finish edit" -> "finish-edit".
std::string command_name(int command) {
    std::string name = lower(editor_command_table[command].help_text);
    for (char& c : name)
        if (c == ' ') c = '-';
    return name;
}

int find_command(const std::string& name) {
    for (int i = 0; i < command_count; ++i)
        if (command_name(i) == lower(name)) return i;
    return -1;
}

// The key's name as the help pages show it, without the brackets.
std::string shown_key(uint8_t code) {
    char text[32];
    key_name_text(code, text, sizeof text);
    std::string name = text;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    return name;
}

// A KeyCode from a key name or a hex number; -1 when it names no key.
int find_key(const std::string& typed) {
    std::string name = typed;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.size() > 2 && (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0)) {
        char* end = nullptr;
        const long value = std::strtol(name.c_str() + 2, &end, 16);
        if (*end == '\0' && value >= 1 && value <= 0xFF) return static_cast<int>(value);
        return -1;
    }
    // Extended keys first, so that "Del" is the Del key, not the DEL character.
    for (int i = 0; i < 0x100; ++i) {
        const int code = (0x80 + i) & 0xFF;
        if (code != 0 && lower(shown_key(static_cast<uint8_t>(code))) == lower(name)) return code;
    }
    return -1;
}

// The name a list uses for a KeyCode: its shown name when that name leads
// back to the same code, otherwise the code in hex.
std::string list_key(uint8_t code) {
    const std::string name = shown_key(code);
    if (find_key(name) == code) return name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

// Fills `table` and returns the number of KeyCodes to write: 29, or more
// when the list names a later command; 0 for a bad list.
int parse_list(std::istream& in, uint8_t table[command_count]) {
    std::memcpy(table, default_key_table.data(), command_count);
    int written = editor_command_count;
    std::string line;
    int number = 0;
    bool good = true;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            std::cerr << "line " << number << ": expected command-name=KeyName: " << line << "\n";
            good = false;
            continue;
        }
        const std::string command = trim(line.substr(0, equals));
        const std::string key = trim(line.substr(equals + 1));
        const int index = find_command(command);
        const int code = find_key(key);
        if (index < 0)
            std::cerr << "line " << number << ": unknown command \"" << command
                      << "\" (morvane-keys commands lists them)\n";
        if (code < 0) std::cerr << "line " << number << ": unknown key \"" << key << "\"\n";
        if (index < 0 || code < 0) {
            good = false;
            continue;
        }
        table[index] = static_cast<uint8_t>(code);
        if (index >= written) written = index + 1;
    }
    return good ? written : 0;
}

// Two commands on one key: the editor runs the one earlier in the table, so
// the other cannot be reached from the keyboard. No key (FFh) is no clash.
void warn_about_shared_keys(const uint8_t table[command_count]) {
    for (int first = 0; first < command_count; ++first) {
        if (table[first] == 0xFF) continue;
        for (int second = first + 1; second < command_count; ++second) {
            if (table[second] != table[first]) continue;
            std::cerr << "morvane-keys: warning: " << list_key(table[first]) << " is bound to both "
                      << command_name(first) << " and " << command_name(second)
                      << "; the editor runs " << command_name(first) << "\n";
        }
    }
}

int write_key_file(const char* path, std::istream& list) {
    uint8_t table[command_count];
    const int written = parse_list(list, table);
    if (written == 0) {
        std::cerr << "morvane-keys: nothing written\n";
        return 1;
    }
    warn_about_shared_keys(table);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(key_file_magic, magic_length);
    out.write(reinterpret_cast<const char*>(table), written);
    out.close();
    if (!out) {
        std::cerr << "morvane-keys: cannot write " << path << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}

int print_key_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "morvane-keys: cannot open " << path << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    char bytes[file_length];
    in.read(bytes, file_length);
    const size_t length = static_cast<size_t>(in.gcount());
    if (length < magic_length || std::memcmp(bytes, key_file_magic, magic_length) != 0) {
        std::cerr << "morvane-keys: " << path << " is not a key definition file\n";
        return 1;
    }
    // Commands a short file does not reach keep their built-in keys, as the
    // editor reads it; later commands are listed when the file binds them.
    uint8_t table[command_count];
    std::memcpy(table, default_key_table.data(), sizeof table);
    for (int i = 0; i < command_count; ++i) {
        const size_t at = magic_length + static_cast<size_t>(i);
        if (i >= editor_command_count && at >= length) break;
        if (at < length) table[i] = static_cast<uint8_t>(bytes[at]);
        std::cout << command_name(i) << "=" << list_key(table[i]) << "\n";
    }
    warn_about_shared_keys(table);
    return 0;
}

// The names a list may use, each with its built-in key.
int list_commands() {
    for (int i = 0; i < command_count; ++i)
        std::cout << command_name(i) << "=" << list_key(default_key_table[i]) << "\n";
    return 0;
}

const char usage_text[] =
    "usage: morvane-keys write KEYFILE [LIST]\n"
    "       morvane-keys print KEYFILE\n"
    "       morvane-keys commands\n"
    "       morvane-keys -h | --help | --version\n"
    "\n"
    "write makes KEYFILE from a list of bindings (LIST, or standard input);\n"
    "print shows the bindings of KEYFILE as such a list. One binding a line,\n"
    "command-name=KeyName, for example finish-edit=F10 or go-to-next-sector=PgDn;\n"
    "commands the list does not name keep their built-in keys. commands lists\n"
    "every command name with its built-in key.\n";

int usage() {
    std::cerr << usage_text;
    return 2;
}

// -h, --help and --version answer at once; any other "--" word is a mistake.
int answer_option(const std::string& option) {
    if (option == "-h" || option == "--help") {
        std::cout << usage_text;
        return 0;
    }
    if (option == "--version") {
        std::cout << "morvane-keys " MORVANE_VERSION "\n";
        return 0;
    }
    std::cerr << "morvane-keys: unknown option " << option << "\n";
    return usage();
}

bool is_option(const std::string& argument) {
    return argument == "-h" || (argument.size() > 2 && argument.rfind("--", 0) == 0);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (is_option(argv[i])) return answer_option(argv[i]);
    if (argc == 2 && std::strcmp(argv[1], "commands") == 0) return list_commands();
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    if (mode == "print" && argc == 3) return print_key_file(argv[2]);
    if (mode == "write" && argc == 3) return write_key_file(argv[2], std::cin);
    if (mode == "write" && argc == 4) {
        std::ifstream list(argv[3]);
        if (!list) {
            std::cerr << "morvane-keys: cannot open " << argv[3] << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        return write_key_file(argv[2], list);
    }
    return usage();
}
