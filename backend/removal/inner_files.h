// Files that lie inside another file (a PDF's attachments, an Office
// package's photos and embedded documents): read by ExifTool from a file of
// their own in a private temporary folder, which ExifTool alone may read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "blanko.h"
#include "inspection/inspection.h"
#include "system/process.h"

namespace blanko {

// A folder of our own in the system's temporary folder (mode 0700, an
// unpredictable name), removed with its contents.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix = "blanko-inner");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A name for an inner file on our disk that says nothing of its own name and
// cannot be read as an option or a path: "{role}-{number}.{extension}", the
// extension of `name` kept (lower-cased, ASCII letters and digits only, at
// most eight) so that the tools take it for the same kind; "bin" otherwise.
std::string inner_file_name(std::string_view role, std::size_t number, std::string_view name);

// The extension an inner file keeps on our disk, as inner_file_name gives it.
std::string inner_extension(std::string_view name);

// What ExifTool reads of `bytes`, an inner file whose own name is `name`,
// written into `folder` (a TemporaryFolder's) and removed afterwards;
// ExifTool may read nothing but that folder. Nothing when it cannot be read.
std::optional<TagLists> read_inner_file(const Tools& tools, const ProcessRunner& run,
                                        const std::string& folder, std::size_t number,
                                        std::string_view name, std::string_view bytes);

}  // namespace blanko
