// The removal unit: the clean_files command's body.
#pragma once

#include <string>
#include <vector>

#include "blanko.h"

namespace blanko {

enum class PreserveMtime : bool { No, Yes };
enum class WorkOnCopy : bool { No, Yes };

// One result per path, in order.
std::vector<CleanResult> clean_files(const AppHandle& app, const std::vector<std::string>& paths,
                                     PreserveMtime preserve_mtime, WorkOnCopy work_on_copy);

}  // namespace blanko
