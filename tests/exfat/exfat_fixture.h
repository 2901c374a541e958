// What the exFAT tests share: the skip when the driver cannot be used here,
// and the judges' verdict on an image against the tree written to it.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/exfat_images.h"
#include "support/exfat_judges.h"
#include "support/exfat_volume.h"

namespace test {

#define SKIP_WITHOUT_EXFAT_DRIVER()                                               \
    do {                                                                          \
        const std::string missing = exfat_driver_missing();                       \
        if (!missing.empty()) GTEST_SKIP() << "exFAT tests skipped: " << missing; \
    } while (0)

// The paths sleuthkit lists (live or deleted), its own entries left out.
inline std::set<std::string> listed_paths(const std::vector<SleuthEntry>& entries, bool deleted) {
    std::set<std::string> paths;
    for (const SleuthEntry& entry : entries)
        if (entry.deleted == deleted && entry.path[0] != '$') paths.insert(entry.path);
    return paths;
}

// sleuthkit lists the tree's files and directories and no others, with the
// bytes written; its removed files it lists as deleted.
inline void expect_sleuthkit_sees(const std::string& image, const ExfatTree& tree) {
    const std::vector<SleuthEntry> entries = sleuthkit_entries(image);
    std::set<std::string> written(tree.directories());
    for (const auto& [path, bytes] : tree.files()) written.insert(path);
    EXPECT_EQ(listed_paths(entries, false), written);
    const std::set<std::string> deleted = listed_paths(entries, true);
    for (const auto& [path, bytes] : tree.removed())
        EXPECT_EQ(deleted.count(path), 1u) << path << " is not listed as deleted";
    size_t wrong_bytes = 0;
    for (const SleuthEntry& entry : entries) {
        const auto file = tree.files().find(entry.path);
        if (!entry.deleted && file != tree.files().end() &&
            sleuthkit_bytes(image, entry.inode) != file->second) {
            ADD_FAILURE() << "icat gives other bytes for " << entry.path;
            ++wrong_bytes;
        }
    }
    EXPECT_EQ(wrong_bytes, 0u);
}

}  // namespace test
