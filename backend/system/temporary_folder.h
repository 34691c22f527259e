// A folder of this process's own among the system's temporary files, for
// work that need not sit beside the user's file: made private (0700) by
// mkdtemp, removed with everything in it when the object goes, and by the
// ending of a process stopped by a signal.
#pragma once

#include <string>
#include <string_view>

namespace blanko {

class TemporaryFolder {
public:
    // "{temporary directory}/{prefix}-XXXXXX"; without a usable temporary
    // directory the folder is not made and path() is empty.
    explicit TemporaryFolder(std::string_view prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace blanko
