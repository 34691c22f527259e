#include "system/file_system.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstring>

#include "system/file_kinds.h"

namespace blanko {

const FileOperations& system_file_operations() {
    static const FileOperations operations{
        .clone = [](int target, int source) { return ::ioctl(target, FICLONE, source); },
        .copy_range =
            [](int source, int target, std::size_t length) {
                return ::copy_file_range(source, nullptr, target, nullptr, length, 0);
            },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .fchmod = [](int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); },
        .chmod = [](const char* path, mode_t mode) { return ::chmod(path, mode); },
    };
    return operations;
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

std::string system_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace blanko
