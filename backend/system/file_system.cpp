/*
 * Wraps the Linux file calls the rest of the program builds on. The calls used for copying and
 * replacing sit in a table of functions that callers take as a parameter, so others can stand in
 * for them. Whole-file reading and writing resume after interruptions and report failures as text
 * made from errno.
 */
#include "system/file_system.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/file_kinds.h"
#include "texts.h"

namespace blanko {

const FileOperations& system_file_operations() {
    static const FileOperations operations{
        .clone = [](int target, int source) { return ::ioctl(target, FICLONE, source); },
        .copy_range =
            [](int source, int target, std::size_t length) {
                // Null offsets make the kernel use and advance both files' own positions, which
                // lets copy_contents go on by plain reading where this call stopped.
                return ::copy_file_range(source, nullptr, target, nullptr, length, 0);
            },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .fchmod = [](int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); },
        .fsync = [](int descriptor) { return ::fsync(descriptor); },
    };
    return operations;
}

std::optional<mode_t> permission_bits(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

std::string system_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string file_error_text(int error_number) {
    return texts::file_problem(error_number, system_error_text(error_number));
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_error_text(errno));
    std::string contents;
    std::array<char, 1 << 16> buffer;
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        // Only a count of 0 means the end; a short read just goes round again, and an empty file
        // gives an empty string.
        if (count == 0) return contents;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        contents.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

std::expected<void, std::string> write_new_file(const std::string& path,
                                                std::string_view contents) {
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return std::unexpected(system_error_text(errno));
    while (!contents.empty()) {
        ssize_t written = ::write(file.get(), contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        // After a short write, say 4 of 10 bytes, the next round writes the remaining 6.
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

bool lacks_free_space(const std::string& folder, std::uint64_t needed) {
    struct statvfs info;
    // An empty folder, as split_path gives for a bare file name, means the current one. When the
    // space cannot be determined, the answer is false.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    // Counts the blocks open to unprivileged users: 1000 blocks of 4096 bytes are 4096000, and
    // needing exactly that much still fits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < needed;
}

}  // namespace blanko
