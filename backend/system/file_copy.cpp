// Copying a file's contents and extended attributes into a file that is
// already open, cloning the data where the file system allows it.
#include "system/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace blanko {

namespace {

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
int copy_contents(int source, int target, const FileOperations& files) {
    if (files.clone(target, source) == 0) return 0;
    for (;;) {
        ssize_t copied = files.copy_range(source, target, 1 << 30);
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

}  // namespace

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
        if (std::ranges::find(ORIGIN_ATTRIBUTES, std::string_view(name)) != ORIGIN_ATTRIBUTES.end())
            continue;
        ssize_t length = ::fgetxattr(source, name, nullptr, 0);
        if (length < 0) continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::fgetxattr(source, name, value.data(), value.size());
        if (length < 0) continue;
        ::fsetxattr(target, name, value.data(), static_cast<std::size_t>(length), 0);
    }
}

int copy_data_into(int source, int target, const FileOperations& files) {
    return copy_contents(source, target, files);
}

int copy_file_into(int source, int target, mode_t mode, const FileOperations& files) {
    if (int error = copy_contents(source, target, files)) return error;
    copy_extended_attributes(source, target);
    // Last, so that a read-only mode cannot stand in the way of the writes above.
    if (files.fchmod(target, mode & 07777) != 0) return errno;
    return 0;
}

}  // namespace blanko
