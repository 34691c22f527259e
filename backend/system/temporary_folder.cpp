/*
 * Ties a temporary folder's life to an object and lists it for interruption cleanup meanwhile; an
 * empty path_ means none was made.
 */
#include "system/temporary_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "system/interruption.h"

namespace blanko {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (directory / (std::string(prefix) + "-XXXXXX")).string();
    // Taken before mkdtemp, so the folder is never on disk untracked while the registry is free.
    auto registry = hold_registry();
    if (!::mkdtemp(pattern.data())) return;
    track_private_folder(pattern, registry);
    path_ = std::move(pattern);
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // Forgotten only after removal, so an interruption midway still finds it listed.
    forget_private_folder(path_);
}

}  // namespace blanko
