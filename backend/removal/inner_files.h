// Files that lie inside another file (a PDF's attachments, an Office
// package's photos and embedded documents): read by ExifTool from a file of
// their own in a private temporary folder, which ExifTool alone may read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "blanko.h"
#include "reading/reading.h"
#include "system/process.h"
#include "system/temporary_folder.h"

namespace blanko {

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
