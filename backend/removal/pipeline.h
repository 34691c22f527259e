// The per-file cleaning pipeline and the choice of road.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "removal/removal.h"
#include "system/file_system.h"
#include "system/process.h"

namespace blanko {

// What cleaning one file achieved.
struct CleanOutcome {
    std::vector<MetaItem> remaining;  // the private entries still found afterwards
    std::uint64_t removed = 0;        // private entries before minus after, never below 0
    std::string output_path;          // the working file: the input path or its copy
};

// The whole pipeline for one file: copy, count, the road for its kind, the
// hidden flag, the modification time, and the count afterwards.
std::expected<CleanOutcome, std::string> clean_one(
    const Tools& tools, const std::string& path, PreserveMtime preserve_mtime,
    WorkOnCopy work_on_copy, const ProcessRunner& run = run_process,
    const FileOperations& files = system_file_operations());

// The cleaning road a working file takes, chosen by its lower-cased extension.
// The audio, video and web-page roads clean what ExifTool cannot write, then
// take the general road.
enum class Road { General, Office, Pdf, Audio, Video, WebPage };
Road road_for(std::string_view path);

// ExifTool with the arguments that strip every tag in place, path last.
// A TIFF file's descriptive tags are removed from its first
// `image_directories` image directories.
ProcessSpec exiftool_removal(const Tools& tools, const std::string& path,
                             int image_directories = 1);

}  // namespace blanko
