#include "system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "system/regular_file.h"

namespace blanko {

namespace {

bool same_file(const struct stat& left, const struct stat& right) {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

// O_NONBLOCK: a pipe put in the file's place must not make the open wait
// for a writer. O_NOFOLLOW: the path has no links left, so one that appears
// now was planted.
Result<FileDescriptor> open_for_lock(const std::string& path) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | kFlags));
    // A file we may only write can still be locked; the tools will say
    // what they cannot read.
    if (file.get() < 0 && errno == EACCES)
        file = FileDescriptor(::open(path.c_str(), O_WRONLY | kFlags));
    if (file.get() < 0) return std::unexpected(system_failure(errno));
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_failure(errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(not_cleaned(not_a_regular_file_text(info.st_mode)));
    return file;
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::string& path, std::chrono::milliseconds patience) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto file = open_for_lock(path);
        if (!file) return std::unexpected(file.error());
        while (::flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return std::unexpected(system_failure(errno));
            if (std::chrono::steady_clock::now() >= give_up)
                return std::unexpected(Failure{.kind = FailureKind::Busy});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        struct stat locked, current;
        if (::fstat(file->get(), &locked) != 0) return std::unexpected(system_failure(errno));
        if (::lstat(path.c_str(), &current) != 0) return std::unexpected(system_failure(errno));
        if (same_file(locked, current)) return FileLock(std::move(*file));
        // Replaced by the run we waited for: lock the file that is there now.
    }
}

}  // namespace blanko
