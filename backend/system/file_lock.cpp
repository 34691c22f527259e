#include "system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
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

// Blanko's mark on a file it cleans, beside the flock that keeps cleanings
// apart: an open-file-description lock on one byte far past the end of any
// file. Like the flock it belongs to the open file, so it goes when the run
// ends, however it ends; and a program that only flocks the file (a backup
// tool, the flock command) leaves it unset. So a busy file is said to be
// cleaned by Blanko only when the one holding it has set the mark.
constexpr off_t kMarkOffset = std::numeric_limits<off_t>::max() - 1;

struct flock mark_range(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kMarkOffset;
    range.l_len = 1;
    return range;
}

// A shared lock needs a descriptor open for reading, an exclusive one for
// writing; ours has one of the two. The mark only chooses a message, so a
// file system without such locks goes unmarked.
void set_blanko_mark(int descriptor) {
    bool readable = (::fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_WRONLY;
    struct flock mark = mark_range(readable ? F_RDLCK : F_WRLCK);
    ::fcntl(descriptor, F_OFD_SETLK, &mark);
}

bool held_by_blanko(int descriptor) {
    struct flock probe = mark_range(F_WRLCK);
    if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0) return false;
    // Exactly our byte, held by an open file rather than a process (l_pid
    // -1): a lock over the whole file, as some programs take, is not the mark.
    return probe.l_type != F_UNLCK && probe.l_pid == -1 && probe.l_start == kMarkOffset &&
           probe.l_len == 1;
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
                return std::unexpected(Failure{.kind = held_by_blanko(file->get())
                                                           ? FailureKind::Busy
                                                           : FailureKind::LockedElsewhere});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        struct stat locked, current;
        if (::fstat(file->get(), &locked) != 0) return std::unexpected(system_failure(errno));
        if (::lstat(path.c_str(), &current) != 0) return std::unexpected(system_failure(errno));
        if (same_file(locked, current)) {
            set_blanko_mark(file->get());
            return FileLock(std::move(*file));
        }
        // Replaced by the run we waited for: lock the file that is there now.
    }
}

}  // namespace blanko
