// The working copy: the "_clean" copy beside the user's file. It is made and
// cleaned in a private folder and given its name only when finished, so a
// name of that kind never holds half a copy.
#include "removal/working_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "system/file_copy.h"
#include "system/file_kinds.h"
#include "system/interruption.h"

namespace blanko {

namespace {

int next_copy_number(int number) {
    return number == kFirstCopyNumber ? 2 : number + 1;
}

// Moves `from` to `to` unless something exists at `to`: 0, or an error
// number (EEXIST when the name is taken).
int move_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link is never made over an
    // existing name either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    // Neither (a FAT stick): a test just before the move is the best left.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string copy_name(std::string_view input_path, int number) {
    auto parts = split_path(input_path);
    std::string name(parts.folder);
    name += parts.stem;
    name += "_clean";
    if (number != kFirstCopyNumber) name += "_" + std::to_string(number);
    if (parts.extension) {
        name += '.';
        name += *parts.extension;
    }
    return name;
}

int first_free_copy_number(std::string_view input_path) {
    int number = kFirstCopyNumber;
    while (number < INT_MAX && exists_following_links(copy_name(input_path, number)))
        number = next_copy_number(number);
    return number;
}

Result<void> copy_into(const std::string& source, const std::string& destination,
                       const FileOperations& files) {
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (input.get() < 0) return std::unexpected(system_failure(errno));
    FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.get() < 0) return std::unexpected(system_failure(errno));
    if (int error = copy_file_into(input.get(), output.get(), 0600, files)) {
        // A half-made copy is of no use to anyone.
        ::unlink(destination.c_str());
        return std::unexpected(system_failure(error));
    }
    return {};
}

Result<std::string> publish_copy(const std::string& finished, const std::string& input_path,
                                 int number) {
    // Once a signal ends the program, no copy appears any more.
    EndingDeferred deferred;
    for (;;) {
        std::string candidate = copy_name(input_path, number);
        int error = move_without_replacing(finished, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST || number == INT_MAX)
            return std::unexpected(copy_failed(system_failure(error)));
        number = next_copy_number(number);
    }
}

}  // namespace blanko
