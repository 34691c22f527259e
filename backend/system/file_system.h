// Small file-system helpers shared by the backend's units, and the seam for
// the file-system calls whose failures the tests must be able to cause.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace blanko {

// An existence test that follows links and accepts any kind of entry: it
// holds when the system can read the metadata of what the path leads to.
inline bool exists_following_links(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Owns a file descriptor and closes it when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return descriptor_; }
    void reset() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
};

// The system calls behind copies and replacements, each with the system's
// meaning (a result below zero and errno on failure). The backend passes
// system_file_operations(); a test passes one with a call that fails, for
// faults a real file system gives only on a full disk or an odd mount.
struct FileOperations {
    std::function<int(int target, int source)> clone;  // share the blocks (FICLONE)
    std::function<ssize_t(int source, int target, std::size_t length)> copy_range;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(int descriptor, mode_t mode)> fchmod;
    std::function<int(int descriptor)> fsync;  // where a full disk shows at the latest
};
const FileOperations& system_file_operations();

// The permission bits of what the path leads to, if it can be read.
std::optional<mode_t> permission_bits(const std::string& path);

// The system's description of an error number with the number, as in
// "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The same error in German words where they say more, the system's text
// after them: "Datei nicht gefunden (No such file or directory (os error 2))".
std::string file_error_text(int error_number);

// The whole file's bytes, or the system's error text.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

// Creates the file at `path`, which must not exist yet, private to its owner,
// holding `contents`. The system's error text on failure.
std::expected<void, std::string> write_new_file(const std::string& path, std::string_view contents);

// Whether the file system that holds `folder` has fewer than `needed` bytes
// left for this process: the likely cause when a tool fails to write.
bool lacks_free_space(const std::string& folder, std::uint64_t needed);

}  // namespace blanko
