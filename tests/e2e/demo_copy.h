// End-to-end tests work on a private copy of a demo disc in a scratch
// folder, removed afterwards, and read files back as bytes.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace test {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class DemoCopy {
  public:
    // Copies the demo image `name` (floppy144.img, harddisc.img, ...) into a
    // folder of its own; `tag` keeps the folders of concurrent tests apart.
    DemoCopy(const std::string& name, const std::string& tag) : scratch_(tag) {
        namespace fs = std::filesystem;
        image_ = scratch_.file(name);
        fs::copy_file(fs::path(MORVANE_DEMO_DIR) / name, image_,
                      fs::copy_options::overwrite_existing);
    }
    DemoCopy(const DemoCopy&) = delete;
    DemoCopy& operator=(const DemoCopy&) = delete;

    const std::filesystem::path& image() const { return image_; }
    std::filesystem::path file(const std::string& name) const { return scratch_.file(name); }
    bool fsck_accepts() const {
        const std::string command = "fsck.fat -n '" + image_.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

  private:
    test::ScratchDirectory scratch_;
    std::filesystem::path image_;
};

}  // namespace test
