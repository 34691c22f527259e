// File names and copies for the cleaning pipeline: the "_clean" copy beside
// the user's file, made without ever replacing an existing file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "file_system.h"
#include "removal.h"

namespace blanko {

namespace {

struct NameParts {
    std::string_view folder;  // everything up to and including the last slash
    std::string_view stem;
    std::optional<std::string_view> extension;
};

NameParts split_path(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view name = path.substr(folder.size());
    auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension; ".." has none either.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return NameParts{.folder = folder, .stem = name};
    return NameParts{
        .folder = folder, .stem = name.substr(0, dot), .extension = name.substr(dot + 1)};
}

// Writes all of the bytes, continuing after short writes and interruptions.
bool write_all(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool copy_by_reading(int source, int target) {
    std::array<char, 1 << 16> buffer;
    for (;;) {
        ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!write_all(target, buffer.data(), static_cast<std::size_t>(count))) return false;
    }
}

// Copies the data from the current positions on: a clone shares the blocks
// (copy-on-write file systems), copy_file_range lets the kernel copy, and
// plain reading and writing works everywhere. Gives 0 or an error number.
int copy_contents(int source, int target) {
    if (::ioctl(target, FICLONE, source) == 0) return 0;
    for (;;) {
        ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (copied == 0) return 0;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // Not offered for this pair of files: the positions have moved only by
        // what was copied, so reading and writing takes over from there.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return errno;
    }
    return copy_by_reading(source, target) ? 0 : errno;
}

// Extended attributes travel with the copy as far as the target file system
// takes them: one it refuses (a security label, a file system without user
// attributes) must not cost the user the copy.
void copy_extended_attributes(int source, int target) {
    ssize_t size = ::flistxattr(source, nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(source, names.data(), names.size());
    if (size <= 0) return;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        start += std::char_traits<char>::length(name) + 1;
        ssize_t length = ::fgetxattr(source, name, nullptr, 0);
        if (length < 0) continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::fgetxattr(source, name, value.data(), value.size());
        if (length < 0) continue;
        ::fsetxattr(target, name, value.data(), static_cast<std::size_t>(length), 0);
    }
}

// Fills the freshly created copy. Gives 0 or an error number.
int fill_copy(int source, int target, mode_t mode) {
    if (int error = copy_contents(source, target)) return error;
    copy_extended_attributes(source, target);
    // Last, so that a read-only mode cannot stand in the way of the writes above.
    if (::fchmod(target, mode & 07777) != 0) return errno;
    return 0;
}

}  // namespace

std::optional<std::string_view> file_extension(std::string_view path) {
    return split_path(path).extension;
}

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
    while (number < INT_MAX && exists_following_links(copy_name(input_path, number))) {
        number = number == kFirstCopyNumber ? 2 : number + 1;
    }
    return number;
}

std::expected<std::string, std::string> copy_to_free_name(const std::string& input_path,
                                                          int number) {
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
            number = number == kFirstCopyNumber ? 2 : number + 1;
            continue;
        }
        if (int error = fill_copy(source.get(), target.get(), info.st_mode)) {
            // A half-made copy is of no use to anyone.
            ::unlink(candidate.c_str());
            return std::unexpected(system_error_text(error));
        }
        return candidate;
    }
}

std::expected<std::string, std::string> make_working_copy(const std::string& input_path) {
    return copy_to_free_name(input_path, first_free_copy_number(input_path));
}

std::optional<std::string> temporary_sibling(std::string_view path, std::string_view suffix) {
    auto end = path.find_last_not_of('/');
    // The empty path and the root have no parent folder.
    if (end == std::string_view::npos) return std::nullopt;
    auto trimmed = path.substr(0, end + 1);
    auto slash = trimmed.rfind('/');
    std::string folder(slash == std::string_view::npos ? "" : trimmed.substr(0, slash + 1));
    return folder + base_name(path) + std::string(suffix);
}

std::optional<mode_t> permission_bits(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mode & 07777;
}

}  // namespace blanko
