// The removal unit: the clean_files command's body.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "reading/reading.h"
#include "system/parallel.h"

namespace blanko {

enum class PreserveMtime : bool { No, Yes };
enum class WorkOnCopy : bool { No, Yes };

// One result per path, in order, the same as cleaning one path after another
// would give. Different files are cleaned at once on every core; each result
// is handed to `deliver` as soon as it and those before it are ready.
void clean_files(const AppHandle& app, const std::vector<std::string>& paths,
                 PreserveMtime preserve_mtime, WorkOnCopy work_on_copy,
                 const std::function<void(CleanResult)>& deliver, const FileWork& work = {});
// The same, the results gathered in a list.
std::vector<CleanResult> clean_files(const AppHandle& app, const std::vector<std::string>& paths,
                                     PreserveMtime preserve_mtime, WorkOnCopy work_on_copy,
                                     const FileWork& work = {});

// Whether a file found inside a folder is taken: some road of the table
// takes its extension (read_metadata's and blanko-cli's folder walk).
bool taken_from_folders(std::string_view path);

// What the table of roads adds to reading: the kinds a folder contributes,
// and what a file hides that its road removes.
const RoadKnowledge& road_knowledge();

}  // namespace blanko
