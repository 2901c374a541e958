// One scratch directory per test: made with mkdtemp under /tmp, removed with
// everything in it at the end; optionally the working directory while it
// lives. Owns the directory; touches nothing outside it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test {

class ScratchDirectory {
  public:
    // Whether the working directory moves into the scratch directory.
    enum Entry { stay_outside, work_inside };

    // `tag` names the directory (/tmp/morvane-<tag>-XXXXXX).
    explicit ScratchDirectory(const std::string& tag = "scratch", Entry entry = stay_outside) {
        std::string pattern = "/tmp/morvane-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
            return;
        }
        path_ = pattern;
        if (entry == work_inside) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    std::filesystem::path previous_;
};

}  // namespace test
