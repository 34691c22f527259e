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
// hidden flag, the modification time, and the count afterwards. Only a
// regular file is cleaned, links followed to it (a link stays a link); the
// file is locked against other cleanings meanwhile, and every road writes
// into a private folder, so the file is either cleaned whole or unchanged.
std::expected<CleanOutcome, std::string> clean_one(
    const Tools& tools, const std::string& path, PreserveMtime preserve_mtime,
    WorkOnCopy work_on_copy, const ProcessRunner& run = run_process,
    const FileOperations& files = system_file_operations());

// The cleaning road a working file takes, chosen by its lower-cased extension.
// The audio, video, web-page and QuickTime roads clean what ExifTool cannot
// write, then take the general road.
enum class Road { General, Office, Pdf, Audio, Video, WebPage, QuickTime };
Road road_for(std::string_view path);

// ExifTool writing `input` without its tags to `output`, a new file in a
// private folder, the input path last. A TIFF file's descriptive tags are
// removed from its first `image_directories` image directories. ExifTool
// reads "%d", "%f" and the like in an output name as parts of the input's
// name, so where the output's path holds a "%" it runs in the output's
// folder and is given the output's bare file name (which holds none).
ProcessSpec exiftool_removal(const Tools& tools, const std::string& input,
                             const std::string& output, int image_directories = 1);

}  // namespace blanko
