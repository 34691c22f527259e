/*
 * Makes an edited file beside the user's own and swaps it in only at the end. A caller starts with
 * begin_rewrite, may take a working copy from copy_for_editing, and passes the finished file's
 * path to finish_rewrite; the same Replacement goes through all of these steps. Those three prefix
 * their errors with a message from texts, while read_whole_file and write_new_file return the bare
 * system text for the caller to word.
 */
#include "removal/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "system/file_copy.h"
#include "texts.h"

namespace blanko {

namespace {

std::string working_folder_failed(int error_number) {
    return std::string(texts::WORKING_FOLDER_FAILED) + system_error_text(error_number);
}

}  // namespace

std::expected<Replacement, std::string> begin_rewrite(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free, not delete. A path that does not exist fails here, before any working folder is made.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::unexpected(working_folder_failed(errno));
    auto replacement = Replacement::begin(resolved.get());
    if (!replacement)
        return std::unexpected(std::string(texts::WORKING_FOLDER_FAILED) + replacement.error());
    return replacement;
}

std::expected<std::string, std::string> copy_for_editing(const Replacement& replacement,
                                                         std::string_view step) {
    std::string copy = replacement.path_for(step);
    FileDescriptor source(::open(replacement.target().c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return std::unexpected(working_folder_failed(errno));
    // O_EXCL makes the open fail if the name is taken, so each step needs a name of its own within
    // one Replacement.
    FileDescriptor target(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) return std::unexpected(working_folder_failed(errno));
    // Private until the commit gives it the file's own permission bits.
    if (int error = copy_file_into(source.get(), target.get(), 0600); error != 0)
        return std::unexpected(working_folder_failed(error));
    return copy;
}

std::expected<void, std::string> finish_rewrite(Replacement& replacement,
                                                const std::string& result) {
    auto committed = replacement.commit(result);
    if (!committed) return std::unexpected(std::string(texts::REPLACE_FAILED) + committed.error());
    return {};
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_error_text(errno));
    std::string contents;
    std::array<char, 1 << 16> buffer;
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0) return contents;
        if (count < 0) {
            // A signal arrived before any byte was read; nothing is lost by asking again.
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
        // write may take fewer bytes than offered, so only those taken are dropped and the loop
        // offers the rest. Empty contents skip the loop and leave an empty file.
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace blanko
