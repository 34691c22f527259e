// The working copy: the "_clean" copy beside the user's file, made without
// ever replacing an existing file.
#include "removal/working_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "system/file_copy.h"
#include "system/file_kinds.h"
#include "system/file_system.h"

namespace blanko {

namespace {

int next_copy_number(int number) {
    return number == kFirstCopyNumber ? 2 : number + 1;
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

std::expected<std::string, std::string> copy_to_free_name(const std::string& input_path, int number,
                                                          const FileOperations& files) {
    FileDescriptor source(::open(input_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return std::unexpected(system_error_text(errno));
    struct stat info;
    if (::fstat(source.get(), &info) != 0) return std::unexpected(system_error_text(errno));

    for (;;) {
        std::string candidate = copy_name(input_path, number);
        // O_EXCL: a file that appeared after the name was chosen is never
        // replaced; the next number is taken instead.
        FileDescriptor target(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (target.get() < 0) {
            int error = errno;
            if (error != EEXIST || number == INT_MAX)
                return std::unexpected(system_error_text(error));
            number = next_copy_number(number);
            continue;
        }
        if (int error = copy_file_into(source.get(), target.get(), info.st_mode, files)) {
            // A half-made copy is of no use to anyone.
            ::unlink(candidate.c_str());
            return std::unexpected(system_error_text(error));
        }
        return candidate;
    }
}

std::expected<std::string, std::string> make_working_copy(const std::string& input_path,
                                                          const FileOperations& files) {
    return copy_to_free_name(input_path, first_free_copy_number(input_path), files);
}

}  // namespace blanko
