// Scratch files for the tests of the PC's drives: a private directory that
// is removed afterwards, file contents read and written whole, images made
// with mkfs.fat, and a host command run with its output and status.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_command.h"
#include "support/scratch_directory.h"

namespace test {

using TempDir = ScratchDirectory;

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A FAT image made by mkfs.fat (blocks of 1 KB), with extra options.
inline std::vector<uint8_t> mkfs_image(const TempDir& dir, int kilobytes,
                                       const std::string& options = "") {
    std::string path = dir.file("mkfs.img");
    std::remove(path.c_str());
    CommandRun made =
        run_command("mkfs.fat " + options + " -C '" + path + "' " + std::to_string(kilobytes));
    EXPECT_EQ(made.status, 0) << made.output;
    std::vector<uint8_t> bytes = read_bytes(path);
    std::remove(path.c_str());
    return bytes;
}

}  // namespace test
