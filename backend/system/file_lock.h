// The advisory lock that keeps two cleanings of one file apart: two windows,
// or the window and blanko-cli, would otherwise both replace the file, and
// one could remove the other's unfinished work.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "system/failure.h"
#include "system/file_system.h"

namespace blanko {

// How long a cleaning waits for another one of the same file to finish.
inline constexpr std::chrono::seconds kLockPatience{60};

class FileLock {
public:
    // Takes the exclusive lock (flock) of the regular file at `path`, whose
    // links are already resolved, and marks it as Blanko's. While another
    // run holds it, waits up to `patience`, then fails as busy: in another
    // Blanko cleaning when the holder's mark says so, else as locked by some
    // other program. A run that replaced the file meanwhile has locked a file
    // that is no longer there; the lock is then taken again on the file that is.
    static Result<FileLock> acquire(const std::string& path,
                                    std::chrono::milliseconds patience = kLockPatience);

    // The locked file, open for reading.
    int descriptor() const { return descriptor_.get(); }

private:
    explicit FileLock(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
    FileDescriptor descriptor_;  // the lock goes with the last descriptor
};

}  // namespace blanko
