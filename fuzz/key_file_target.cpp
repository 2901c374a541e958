// Fuzz target: the key definition file loader. The input is a mode byte, a
// length byte, that many bytes of file and then the keys typed at "Type new
// filename or press RETURN: ". The KeyTable must end as the built-in one or
// as the file's bindings, and as the file's when the file was named and valid.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/key_input.h"
#include "fuzz_run.h"
#include "platform/clock.h"

namespace {

constexpr char file_name[] = "FUZZKEYS.MRV";
constexpr char default_name[] = "KEYS.MRV";
constexpr char magic[] = "MRV-QX";
constexpr size_t magic_length = 6;
constexpr size_t header = 2;
constexpr uint8_t mode_default_name = 0x01;  // load "!" (KEYS.MRV) instead
constexpr uint8_t mode_long_name = 0x02;     // first a name longer than the buffer

// Each run happens in a private empty directory, so that typed names find
// only our file; the fuzzer's own files are read and written from where it
// started, so the directory is left again after each run.
std::string private_directory;

void remove_private_directory() {
    rmdir(private_directory.c_str());
}

class PrivateDirectory {
  public:
    PrivateDirectory() {
        if (private_directory.empty()) {
            char pattern[] = "/tmp/morvane-fuzz-keys-XXXXXX";
            if (mkdtemp(pattern) == nullptr) std::abort();
            private_directory = pattern;
            std::atexit(remove_private_directory);
        }
        if (getcwd(previous_, sizeof previous_) == nullptr || chdir(private_directory.c_str()) != 0)
            std::abort();
    }
    ~PrivateDirectory() {
        if (chdir(previous_) != 0) std::abort();
    }

  private:
    char previous_[4096];
};

void write_file(const char* name, const uint8_t* bytes, size_t length) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) std::abort();
    if (length > 0) std::fwrite(bytes, 1, length, file);
    std::fclose(file);
}

// Typed names never leave the directory (no '/'), so no device is opened.
std::vector<uint8_t> typed_keys(const uint8_t* keys, size_t count) {
    std::vector<uint8_t> kept(keys, keys + count);
    for (uint8_t& k : kept)
        if (k == '/') k = '_';
    return kept;
}

// The file's KeyCodes; the commands a short file does not reach keep their
// built-in keys.
std::vector<uint8_t> bindings_of(const uint8_t* file, size_t length) {
    std::vector<uint8_t> table(default_key_table.begin(),
                               default_key_table.begin() + editor_command_count);
    for (size_t n = 0; n < table.size() && magic_length + n < length; ++n)
        table[n] = file[magic_length + n];
    return table;
}

bool table_is(const std::vector<uint8_t>& expected) {
    return std::memcmp(key_table, expected.data(), editor_command_count) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < header) return 0;
    PrivateDirectory directory;
    const uint8_t mode = data[0];
    const size_t file_length = data[1] < size - header ? data[1] : size - header;
    const uint8_t* file = data + header;
    const bool use_default = mode & mode_default_name;
    write_file(use_default ? default_name : file_name, file, file_length);
    std::vector<uint8_t> keys = typed_keys(file + file_length, size - header - file_length);

    static fuzz::HeadlessFrontEnd front_end;
    fuzz::start_run(front_end);
    front_end.set_keys(keys.data(), keys.size(), 1);
    const std::string long_name(200, 'K');
    const bool finished = fuzz::run_program_code([&] {
        clock_enable(true, 0x3C);
        if (mode & mode_long_name) load_key_file(long_name.c_str());
        load_key_file(use_default ? "!" : file_name);
    });

    const bool valid = file_length >= magic_length && std::memcmp(file, magic, magic_length) == 0;
    const std::vector<uint8_t> builtin(default_key_table.begin(), default_key_table.end());
    const std::vector<uint8_t> from_file = bindings_of(file, file_length);
    fuzz::require(table_is(builtin) || (valid && table_is(from_file)),
                  "the KeyTable is the built-in one or the file's");
    if (finished && valid && !(mode & mode_long_name))
        fuzz::require(table_is(from_file), "a valid file named at start-up is loaded");
    fuzz::require(std::strlen(key_file_name) < sizeof key_file_name, "the name fits its buffer");
    fuzz::end_run();
    std::remove(use_default ? default_name : file_name);
    return 0;
}
