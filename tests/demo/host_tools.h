// Runs the host's FAT tools (fsck.fat, mtools) over image files for the
// demo disc and disc builder tests, and reads and writes those files.
// Touches only files under the test's own temporary folder.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_command.h"

namespace test {

using ToolRun = CommandRun;

inline ToolRun run_tool(const std::string& command) {
    return run_command("MTOOLS_SKIP_CHECK=1 " + command);
}

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// mtools' name for an image, with the byte offset of a partition inside it.
inline std::string mtools_image(const std::string& path, uint64_t offset = 0) {
    return quoted(offset ? path + "@@" + std::to_string(offset) : path);
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A fresh folder of the calling process, removed with it.
class TempFolder {
  public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("morvane-demo-" + std::to_string(getpid()) + "-" + std::to_string(++count()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code e;
        std::filesystem::remove_all(path_, e);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    static int& count() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// fsck.fat -n over an image (from a byte offset): the status and whether it
// printed anything beyond its banner and its one-line summary.
struct CheckResult {
    int status;
    bool quiet;
    std::string output;
};

inline CheckResult check_fat(const std::vector<uint8_t>& image, uint64_t offset = 0) {
    TempFolder folder;
    const std::string path = folder.file("volume.img");
    write_bytes(path, std::vector<uint8_t>(image.begin() + offset, image.end()));
    ToolRun r = run_tool("fsck.fat -n " + quoted(path));
    size_t lines = 0;
    for (char c : r.output) lines += c == '\n';
    return {r.status, lines == 2, r.output};
}

}  // namespace test
