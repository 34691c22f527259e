/*
 * Turns a path from the user into the absolute, link-free path of a regular file, or into a
 * message saying why there is none. The text of the path is checked first, then realpath resolves
 * it, then the type of what it leads to decides.
 */
#include "system/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

std::string_view kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return texts::KIND_FOLDER;
    if (S_ISFIFO(mode)) return texts::KIND_FIFO;
    if (S_ISCHR(mode)) return texts::KIND_CHARACTER_DEVICE;
    if (S_ISBLK(mode)) return texts::KIND_BLOCK_DEVICE;
    if (S_ISSOCK(mode)) return texts::KIND_SOCKET;
    return texts::KIND_UNKNOWN;
}

}  // namespace

std::string not_a_regular_file_text(mode_t mode) {
    return texts::not_a_regular_file(kind_of(mode));
}

std::expected<std::string, std::string> resolve_regular_file(std::string_view path) {
    // c_str() below ends at the first NUL, so without this check "a.pdf\0b" would resolve as
    // "a.pdf".
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected(std::string(texts::PATH_HOLDS_NUL));
    if (path.empty()) return std::unexpected(file_error_text(ENOENT));
    std::string text(path);
    struct Free {
        // realpath, given no buffer, allocates the result with malloc, so it needs free, not
        // delete.
        void operator()(char* resolved) const { std::free(resolved); }
    };
    // realpath follows every link on the way and names a loop or a dangling
    // link by its own error number.
    std::unique_ptr<char, Free> resolved(::realpath(text.c_str(), nullptr));
    if (!resolved) return std::unexpected(file_error_text(errno));
    struct stat info;
    // This can fail even after realpath succeeded, as when the file is deleted in between.
    if (::stat(resolved.get(), &info) != 0) return std::unexpected(file_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file_text(info.st_mode));
    return std::string(resolved.get());
}

}  // namespace blanko
