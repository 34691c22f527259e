// Replacing the installed tree as a whole. The new tree is prepared in a
// staging folder beside the installed one (same file system, so no copy is
// needed) and then swapped with it in one step: at every moment the install
// folder holds the whole old or the whole new tree, whenever the process is
// killed or the machine loses power. The staging folder then holds the old
// tree and is removed; one that an interrupted update left is removed by the
// next one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "system/file_system.h"

namespace blanko {

class TreeSwap {
public:
    // Removes the staging folders that interrupted updates left beside
    // `installed`, then creates this update's (".{name}.update-XXXXXX", made
    // by mkdtemp, mode 0700) with an empty `new_tree()` in it. The folder is
    // locked (flock) while this object lives, so that a second update running
    // at the same time never takes it for a leftover. Fails with a message.
    static std::expected<TreeSwap, std::string> begin(const std::filesystem::path& installed);

    TreeSwap(TreeSwap&& other) noexcept;
    TreeSwap& operator=(TreeSwap&&) = delete;
    ~TreeSwap();  // removes the staging folder with all it holds

    // Where the package is downloaded to.
    std::filesystem::path package_path() const { return staging_ / "package.tar.gz"; }
    // The folder that becomes the installed tree.
    std::filesystem::path new_tree() const { return staging_ / "tree"; }

    // Writes the new tree to disk, then exchanges it with the installed one
    // (renameat2 with RENAME_EXCHANGE). Fails with a message, the installed
    // tree untouched, where the file system cannot exchange two folders.
    std::expected<void, std::string> swap_into_place();

private:
    TreeSwap(std::filesystem::path installed, std::filesystem::path staging, FileDescriptor lock)
        : installed_(std::move(installed)), staging_(std::move(staging)), lock_(std::move(lock)) {}

    std::filesystem::path installed_;
    std::filesystem::path staging_;  // empty once moved from
    FileDescriptor lock_;            // the staging folder, opened and locked
};

}  // namespace blanko
