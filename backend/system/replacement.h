// Safe replacement of a user's file: every tool writes its result into a
// folder of our own beside the file, and only a finished, checked result is
// renamed over the file. The file is therefore either the old one or the new
// one, never half of each, and nothing of ours is left behind on failure.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace blanko {

class Replacement {
public:
    // Creates the private folder beside `target` (".{name}.blanko-XXXXXX",
    // made with mkdtemp: an unpredictable name, created exclusively, mode
    // 0700, so no one can plant a file or link in it). `target` must be a
    // regular file's path with links already resolved. Fails with the
    // system's error text.
    static std::expected<Replacement, std::string> begin(
        const std::string& target, const FileOperations& files = system_file_operations());

    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Removes the private folder with everything in it, unless committed.
    ~Replacement();

    const std::string& target() const { return target_; }
    const std::string& folder() const { return folder_; }

    // A path in the private folder for one step's result: "{folder}/{step}.{ext}",
    // the target's extension kept so that tools choose the right format. The
    // file does not exist yet.
    std::string path_for(std::string_view step) const;

    // Makes `result` (a file in the private folder) the target: it must be a
    // regular file; it gets the target's permission bits, owner and group
    // (where this process may set them) and extended attributes, is flushed
    // to disk, and is renamed over the target. The target is untouched when
    // this fails.
    std::expected<void, std::string> commit(const std::string& result);

private:
    Replacement(std::string target, std::string folder, struct stat original,
                const FileOperations& files)
        : target_(std::move(target)),
          folder_(std::move(folder)),
          original_(original),
          files_(&files) {}

    std::string target_;
    std::string folder_;  // empty once committed or moved from
    struct stat original_;
    const FileOperations* files_;
};

// Removes the private folders that interrupted runs left beside `target`
// (".{name}.blanko-*"). Call only while no other run can be working on the
// file, that is while holding its lock.
void remove_stale_replacements(const std::string& target);

}  // namespace blanko
