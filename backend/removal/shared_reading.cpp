/*
 * Lets sandboxed readers reach results that are made after their rules were fixed. The constructor
 * builds two rule sets around one temporary folder: one also admits the call's files, the other
 * the folder alone. Results then enter that folder through place(), and each handle it returns
 * unlinks its own entry when destroyed.
 */
#include "removal/shared_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/file_copy.h"
#include "system/file_kinds.h"

namespace blanko {

PlacedResult::~PlacedResult() {
    // A moved-from object has an empty path, so only the last holder unlinks the file.
    if (!path_.empty()) ::unlink(path_.c_str());
}

SharedReading::SharedReading(const Tools& tools, const std::vector<std::string>& files)
    : tools_(tools), folder_("blanko-reading") {
    if (folder_.path().empty()) return;
    std::vector<std::string> readable = files;
    readable.push_back(folder_.path());
    sessions_ =
        std::make_shared<const Sandbox>(Sandbox{.read_only = tools.readable_with(readable)});
    placed_ = std::make_shared<const Sandbox>(
        Sandbox{.read_only = tools.readable_with({folder_.path()})});
}

std::shared_ptr<const Sandbox> SharedReading::reading_of(const std::string& file) const {
    return std::make_shared<const Sandbox>(Sandbox{.read_only = tools_.readable_with({file})});
}

std::optional<PlacedResult> SharedReading::place(const std::string& result) {
    if (!sessions_) return std::nullopt;
    struct stat info;
    // Exactly 64 MiB is still placed; one byte more is not.
    if (::stat(result.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kLargestSharedReading)
        return std::nullopt;
    // The name keeps the result's own, whose extension ExifTool may go by.
    PlacedResult placed(folder_.path() + "/" + std::to_string(placed_count_++) + "-" +
                        std::string(base_name(result)));
    if (::link(result.c_str(), placed.path().c_str()) == 0) return placed;
    FileDescriptor source(::open(result.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor target(
        ::open(placed.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // On failure the destructor of `placed` removes a half-written target.
    if (source.get() < 0 || target.get() < 0 || copy_data_into(source.get(), target.get()) != 0)
        return std::nullopt;
    return placed;
}

}  // namespace blanko
