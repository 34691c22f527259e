// The per-file cleaning pipeline.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "blanko.h"
#include "removal/removal.h"
#include "system/failure.h"
#include "system/file_system.h"
#include "system/process.h"

namespace blanko {

class ReportCache;
class SharedReading;

// What cleaning one file achieved.
struct CleanOutcome {
    std::vector<MetaItem> remaining;  // the private entries still found afterwards
    std::uint64_t removed = 0;        // private entries before minus after, never below 0
    std::string output_path;          // the input path, or the cleaned copy's
};

// The whole pipeline for one file, straight through: the lock, the private
// folder beside the file, the reading before, the road for the file's kind
// (its check, its own step, ExifTool, its step after ExifTool), the reading
// of the result, the commit (or the copy's publication), and the count
// afterwards. The reading before is taken from `known` when it holds a
// report of the file as it is now; the readings go to the warm session of
// `shared`'s call where it can serve them. Only a regular file is cleaned, links followed to it (a
// link stays a link); the file is either cleaned whole or left as it was. The German message on
// failure.
std::expected<CleanOutcome, std::string> clean_one(
    const Tools& tools, const std::string& path, PreserveMtime preserve_mtime,
    WorkOnCopy work_on_copy, const ProcessRunner& run = run_process,
    const FileOperations& files = system_file_operations(), const ReportCache* known = nullptr,
    SharedReading* shared = nullptr);

// Cleans a file found inside the file being cleaned (a document's attached
// file), already written to `path` in the private folder under a name whose
// extension picks its road: the same steps as clean_one's (the reading
// before, the road with its check, the reading of the result), in a private
// folder of its own beside it, but no commit. The cleaned bytes; the reason
// when its road refused it. `depth` is the file's depth inside the user's
// file (RoadWork::depth), the tools already confined by the caller.
Result<std::string> clean_inner_file(const Tools& tools, const ProcessRunner& run,
                                     const std::string& path, int depth);

}  // namespace blanko
